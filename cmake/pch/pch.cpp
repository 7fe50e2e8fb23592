// Compiles a precompiled header once; the targets reuse it.
