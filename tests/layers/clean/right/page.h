#pragma once

#include "../middle/list.h"
