#include "left/view.h"

#include "../right/page.h"
#include "right/page.h"
#include "tests/support/netns.h"
