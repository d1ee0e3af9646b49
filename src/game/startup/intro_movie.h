// The intro movie: an external player program in the working folder.
#pragma once

// The player's file name, also its only argument.
constexpr const char* kIntroMovieProgram = "movie.exe";

// Starts "movie.exe" of the working folder (no shell, no search of PATH) with its own name as its
// only argument and waits until it ends → 1 when it ran; 0 when it could not be started. Its
// result is not looked at.
int PlayIntroMovie();
