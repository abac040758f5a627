// The blocks and the nodes rely on NaN and infinity behaving as IEEE 754 says:
// a setting that is not a number counts as a change, a NaN tap is not
// significant, infinite inputs saturate, non-finite state is found and cleared.
// Fast or finite-only math lets the compiler drop exactly those tests, so such
// a build stops here instead of misbehaving quietly. dsp/blocks compiles this
// file, and so does every node library (tolvin_add_node_library), each under
// its own options.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "DSP and node code needs IEEE 754 semantics: build it without -ffast-math and -ffinite-math-only"
#endif
