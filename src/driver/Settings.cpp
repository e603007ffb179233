// Removed once Settings is written.
