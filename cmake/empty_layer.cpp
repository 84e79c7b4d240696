// Keeps a layer that has no source of its own yet a valid object library.
