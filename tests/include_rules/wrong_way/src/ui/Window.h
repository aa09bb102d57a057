#pragma once

#include "topics/Record.h"
