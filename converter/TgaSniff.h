#pragma once

// Where TgaImage.cpp, being split, still looks for it; goes once the split's files include the contract's.
#include "contract/TgaSniff.h"
