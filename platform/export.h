#pragma once
// Marks a function as an export of its shared library. The libraries are built with hidden
// visibility, and their version script (exports.map) lists the names that stay visible.

#define KALIVO_EXPORT __attribute__((visibility("default")))
