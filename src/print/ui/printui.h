#pragma once

// The windows of printing (namespace kasolka::print): the choice of the
// receipt printer and the receipt preview.
