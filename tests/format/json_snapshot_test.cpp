#include "format/json_snapshot.h"

#include <gtest/gtest.h>
