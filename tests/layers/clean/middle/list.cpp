#include "middle/list.h"

#include "base/text.h"
#include "list.moc"
