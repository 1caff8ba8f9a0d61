#include "middle/list.h"

#include <left/view.h>
