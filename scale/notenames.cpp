#include "scale/notenames.h"

namespace {

// Code points are written as escapes so that the table reads the same in any editor.
const char16_t* const table[NoteNames::languages][NoteNames::notes] = {
    // 0: Numeric
    {u"1^o", u"2^o", u"3^o", u"4^o", u"5^o", u"6^o", u"7^o", u"8^o", u"9^o", u"10^o", u"11^o", u"12^o"},
    // 1: English
    {u"C", u"C^#", u"D", u"E^b", u"E", u"F", u"F^#", u"G", u"A^b", u"A", u"B^b", u"B"},
    // 2: German
    {u"C", u"C^#", u"D", u"E^b", u"E", u"F", u"F^#", u"G", u"A^b", u"A", u"B", u"H"},
    // 3: solfege
    {u"Do", u"Do^#", u"Re", u"Mi^b", u"Mi", u"Fa", u"Fa^#", u" Sol", u"La^b", u"La", u"Si^b", u"Si"},
    // 4: sargam
    {u"S", u"r", u"R", u"g", u"G", u"m", u"M", u"P", u"d", u"D", u"n", u"N"},
    // 5: SARGAM (lowered notes with a line below, raised fourth with an acute)
    {u"S", u"\u1E5E", u"R", u"G\u0331\u200C", u"G", u"M", u"\u1E3E", u"P", u"\u1E0E", u"D", u"\u1E48",
     u"N"},
    // 6: Byzantine
    {u"\u039D\u03B7", u"\u039D\u03B7^#", u"\u03A0\u03B1", u"\u0392\u03BF\u03C5^b", u"\u0392\u03BF\u03C5",
     u"\u0393\u03B1", u"\u0393\u03B1^#", u"\u0394\u03B9", u"\u039A\u03B5^b", u"\u039A\u03B5",
     u"\u0396\u03C9^b", u"\u0396\u03C9"},
    // 7: Cyrillic
    {u"\u0414\u043E", u"\u0414\u043E^#", u"\u0420\u0435", u"\u041C\u0438^b", u"\u041C\u0438",
     u"\u0424\u0430", u"\u0424\u0430^#", u" \u0421\u043E\u043B\u044C", u"\u041B\u044F^b",
     u"\u041B\u044F", u"\u0421\u0438^b", u"\u0421\u0438"},
    // 8: Japanese
    {u"\u30CF", u"\u5B30\uFF8A", u"\u30CB", u"\u5909\uFF8E", u"\u30DB", u"\u30D8", u"\u5B30\uFF8D",
     u"\u30C8", u"\u5909\uFF72", u"\u30A4", u"\u5909\uFF9B", u"\u30ED"},
    // 9: sargam with underlined lowered notes (not offered by the language box)
    {u"S", u"<u>R</u>", u"R", u"<u>G</u>", u"G", u"M", u"M'", u"P", u"<u>D</u>", u"D", u"<u>N</u>",
     u"N"},
};

const QStringList& rows(int lang)
{
    static const QList<QStringList> all = [] {
        QList<QStringList> list;
        for (const auto& row : table) {
            QStringList names;
            for (const char16_t* name : row)
                names.append(QString::fromUtf16(name));
            list.append(names);
        }
        return list;
    }();
    return all[lang];
}

} // namespace

QStringList NoteNames::row(int lang)
{
    if (lang < 0 || lang >= languages)
        return QStringList();
    return rows(lang);
}

QString NoteNames::name(int lang, int note)
{
    if (lang < 0 || lang >= languages || note < 0 || note >= notes)
        return QString();
    return rows(lang).at(note);
}

QString NoteNames::numbered(int index)
{
    return QString::number(index + 1) + QStringLiteral("^o");
}
