#include "print/ui/printui.h"
