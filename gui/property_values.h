#pragma once

// Every parser and writer of GUI property values, for code that reads a node's
// values without a property group.
#include "gui/colour_values.h"
#include "gui/fill_values.h"
#include "gui/format_error.h"
#include "gui/grid_values.h"
#include "gui/hit_test_mode.h"
#include "gui/justification_values.h"
#include "gui/modifier_keys_values.h"
#include "gui/mouse_cursor_values.h"
#include "gui/orientation.h"
#include "gui/view_box.h"
