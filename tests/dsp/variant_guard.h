// Base of every filter test: skips the test when the build of the library under
// test needs processor features that this machine lacks.
#pragma once

#include <gtest/gtest.h>

class DspVariantTest : public ::testing::Test {
protected:
    void SetUp() override;
};
