#ifndef NOTENAMES_H
#define NOTENAMES_H

#include <QString>
#include <QStringList>

// The names of the twelve notes of a 12-note scale in ten naming systems. A name may end
// in "^" and a code character that the panel draws as a raised accidental or ordinal mark.
class NoteNames
{
public:
    static constexpr int languages = 10;
    static constexpr int notes = 12;

    // Row `lang` of the table (12 names; column 0 is C, column 9 is A), or an empty list
    // for a row that does not exist.
    static QStringList row(int lang);
    // Name of note `note` (0..11) in language `lang`; empty when either is out of range.
    static QString name(int lang, int note);
    // The name of degree `index` of a scale without a 12-note table: "1^o", "2^o", ...
    static QString numbered(int index);
};

#endif
