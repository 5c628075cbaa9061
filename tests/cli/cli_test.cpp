#include <gtest/gtest.h>

#include "support/temp_project.h"
