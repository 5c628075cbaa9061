#include "dict/dictionary.h"
