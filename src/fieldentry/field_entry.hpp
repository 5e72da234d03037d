#pragma once
// The field-entry layer: read a list of entry fields with their key map, validations and key traps.

#include "fieldentry/field_reader.hpp"
#include "fieldentry/key_wait.hpp"
#include "fieldentry/read_loop.hpp"
#include "fieldentry/read_state.hpp"
#include "runtime/get/get.hpp"
