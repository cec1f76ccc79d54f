#pragma once
// Suites are named after the class under test, but TEST_F takes its suite name from the fixture
// class, which cannot share the name of the class it tests. TSC_TEST_F names the two apart; it
// expands exactly as TEST_F does.
#include <gtest/gtest.h>

#define TSC_TEST_F(suite, fixture, name) \
    GTEST_TEST_(suite, name, fixture, ::testing::internal::GetTypeId<fixture>())
