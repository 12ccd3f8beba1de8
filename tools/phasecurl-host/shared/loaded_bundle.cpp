/*
 * Finds a bundle, loads its module and creates the probe; a failed probe is closed before its
 * module.
 */
#include "shared/loaded_bundle.h"

bool LoadedBundle::open(const std::string& named, std::string* error) {
    if (!bundleToLoad(named, &bundle, error) || !module.openBundle(bundle.path, error)) return false;
    if (probe.create(module.factory())) return true;
    *error = probe.error();
    probe.close();
    module.close();
    return false;
}
