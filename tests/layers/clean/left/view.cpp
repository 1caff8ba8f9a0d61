#include "view.h"

#include <net/if.h>

#include "middle/list.h"
