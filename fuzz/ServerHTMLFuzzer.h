#pragma once
#include <QString>

// Sanitises server HTML and checks what comes out against the sanitiser's
// promises (only the allowed tags and attributes, nesting within its bounds,
// every element closed, bounded size, the same text when fed through again),
// then lays it out in a text document the width of the windows' viewers: an
// input whose layout takes too long ends in libFuzzer's timeout. Needs the
// application object that InitServerHTMLFuzzing makes.
void ExerciseServerHTML(const QString& html);
void InitServerHTMLFuzzing(int* argc, char*** argv);
