// Convention dictionaries: the records of one dictionary file.
#pragma once

namespace tolvar::dict {}  // namespace tolvar::dict
