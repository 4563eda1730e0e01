// The host of a precompiled header: no code of its own.
