// Must not compile: the layer's private routines and state are out of reach of other code.
#include "fieldentry/layer_private.hpp"

int main() { return zarviko::layer_private::state().KILL_FLAG.logical() ? 1 : 0; }
