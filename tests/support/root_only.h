#pragma once
// Tests that need root (files given to another user, links planted by the
// tree's owner for a run as root) carry "AsRoot" in their names: CI runs
// them in a step of their own as root. Run by anyone else they skip with a
// visible reason, so no other branch passes in their place.
#include <gtest/gtest.h>
#include <unistd.h>

#define TALVEK_REQUIRE_ROOT()                                                        \
  do {                                                                               \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: CI runs it in its root step"; \
  } while (false)
