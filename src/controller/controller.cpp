#include "controller/controller.h"

// Placeholder until the controller object exists.
tresult controllerCreateInstance(const char*, void**) {
    return kNoInterface;
}
