#pragma once

#include <vector>

#include "base/text.h"
