// Compiled only to make the engine libraries' precompiled header.
