// Reading a plug-in factory: its class records and the newer factory
// interfaces it offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3/factory.h"

namespace host {

constexpr const char* audioModuleClass = "Audio Module Class";
constexpr const char* componentControllerClass = "Component Controller Class";

// One class as its PClassInfo describes it.
struct ClassRecord {
    int32_t index = 0;
    Tuid cid{};
    int32_t cardinality = 0;
    std::string category;
    std::string name;
};

// Every class record the factory gives (indices whose getClassInfo fails
// are left out).
std::vector<ClassRecord> factoryClasses(IPluginFactory3* f);

// The identifier of the first class of the category; false when none is.
bool findClass(IPluginFactory3* f, const char* category, Tuid* cid);

// Whether the factory answers a query for iid (the reference the query
// took is given back).
bool factoryOffers(IPluginFactory3* f, const Tuid& iid);

}  // namespace host
