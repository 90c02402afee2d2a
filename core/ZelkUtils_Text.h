// String, number and file-name helpers: splitting and cleaning text, fixed-width
// columns for text reports, sequence letters and their codes, column tests of
// data subsets, Newick checks and folders. Stateless; errors are raised through
// RaiseErrorMessage with code 4523 (silent) unless said otherwise.
//
// Text positions that are returned are 1-based. A blank is the space
// character; white space is a space, a tab, a line feed or a carriage return
// (and the pair CR LF). "Trimming" removes leading and trailing characters at
// or below the blank.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/MProcessTypes.h"

namespace zelk {

// ---- Splitting text -----------------------------------------------------------------

// Clears the list and cuts the text at each occurrence of the delimiter; pieces
// are kept as they are, except that with skipEmpty a piece that is empty after
// trimming is left out. An empty delimiter gives the whole text as one piece.
void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
                 bool skipEmpty);
// SplitString with a one-character delimiter, into a new list.
std::vector<std::string> SplitAtChar(std::string_view text, char delimiter, bool skipEmpty);
// Clears the list and fills it with the trimmed pieces between runs of the
// delimiter. With alsoWhiteSpace the text is trimmed first, white space also
// separates and empty pieces are dropped; without it every piece is kept (an
// empty text gives one empty piece). Returns true.
bool SplitIntoList(std::string_view text, char delimiter, std::vector<std::string>& list,
                   bool alsoWhiteSpace);
// Clears the list and adds every maximal run of non-white-space characters.
void SplitOnWhiteSpace(std::string_view text, std::vector<std::string>& list);
// The white-space separated tokens of the text; a single quote switches quoting
// on and off and is not kept, and inside quotes white space belongs to the
// token. Empty tokens are never added. With doubledQuotes, two quotes in a row
// inside quotes stand for one quote kept in the token.
std::vector<std::string> SplitToNewList(std::string_view text, bool doubledQuotes = false);

// ---- Trimming and letter case ------------------------------------------------------

// The text without its leading and trailing characters at or below the blank
// (control characters and byte 0 included).
std::string_view TrimmedView(std::string_view text);
std::string Trim(std::string_view text);
// The lines of a text, ended by LF or CR LF (the line ends dropped); no
// empty line after a last line end.
std::vector<std::string> SplitTextLines(std::string_view text);

// How letters change case. crAscii maps A-Z and a-z and leaves every other
// byte; crLocale maps each byte through std::tolower/std::toupper under the
// current LC_CTYPE (glibc's UTF-8 locales map ASCII only, a single-byte
// locale may map more), for the callers that follow the user's locale.
enum TCaseRule { crAscii, crLocale };

char LowerChar(char c, TCaseRule rule = crAscii);
char UpperChar(char c, TCaseRule rule = crAscii);
std::string LowerCase(std::string_view text, TCaseRule rule = crAscii);
std::string UpperCase(std::string_view text, TCaseRule rule = crAscii);
// Equal lengths and, byte by byte, equal after LowerChar.
bool SameText(std::string_view a, std::string_view b, TCaseRule rule = crAscii);

// ---- Cleaning text ------------------------------------------------------------------

// True for " ", "\t", "\n", "\r" and "\r\n".
bool IsWhiteSpace(std::string_view s);
bool IsWhiteSpace(char c);
// Trims the text, then replaces each white-space character by c.
void ReplaceWhiteSpace(std::string& text, char c);
// A copy without white-space characters.
std::string RemoveWhiteSpace(std::string_view text);
// A copy without blanks (tabs and line ends stay).
std::string RemoveSpaces(std::string_view text);
// Trims, then replaces each blank by "_".
void ReplaceBlanksWithUnderscore(std::string& text);
// Trims, deletes "(", ")", ":" and ";" and replaces each blank by "_".
std::string CleanNameForNewick(std::string_view text);
// Percent-encodes every byte except letters, digits and "-", ".", "/", ":",
// "_" and "~" (upper-case hexadecimal digits).
std::string UrlEncode(std::string_view text);
// Cleans a taxon or sequence name read from a file, in place: leading
// characters before the first "+", "-", ".", digit or letter go, later
// characters outside ( ) * + - . / 0-9 : A-Z \ a-z | become blanks, runs of
// blanks collapse to one, and the result is cut to 1,024 characters.
void NormalizeName(std::string& name);
// The text in single quotes, its own quotes doubled (NEXUS and Newick labels).
std::string SingleQuoted(std::string_view text);
// The name as a label of the text data format: NormalizeName's result with
// its blanks made "_", which the text reader reads back as that result.
std::string TextDataName(std::string_view name);

// ---- Searching and comparing -------------------------------------------------------

// Letter case ignored (ASCII).
bool StartsWithText(std::string_view text, std::string_view prefix);
bool ContainsText(std::string_view text, std::string_view part);
// Non-overlapping occurrences of part in text; 0 for an empty part.
std::int32_t CountOccurrences(std::string_view text, std::string_view part, bool ignoreCase);
// Index of the first element equal to text (case-sensitive), -1 when none.
std::int32_t StringIndexInArray(std::string_view text, std::span<const std::string> items);
// 1-based position of the last occurrence of part in text, 0 when none.
std::int32_t LastPosOf(std::string_view part, std::string_view text);

// ---- Fixed-width numbers and text ---------------------------------------------------

// Widths of 4,096 or more raise the routine's own message (code 4523).
inline constexpr std::int32_t MaxColumnWidth = 4095;

// The decimal value right-aligned in the width; a longer text is returned whole.
std::string IntToStrWidth(std::int64_t value, std::int32_t width);
// "-" for negative values, else a blank, then the magnitude in width - 1.
std::string NegIntToStrWidth(std::int64_t value, std::int32_t width);
// "n/c" padded on the right to the width when value < lowest, else
// NegIntToStrWidth.
std::string WriteIntToStrWidth(std::int64_t value, std::int32_t width, std::int64_t lowest);
// Fixed notation with the decimals, right-aligned in the width.
std::string FloatToStrWidth(double value, std::int32_t width, std::int32_t decimals);
// Sign column as NegIntToStrWidth, then FloatToStrWidth of |value| in width - 1.
std::string NegFloatToStrWidth(double value, std::int32_t width, std::int32_t decimals);
// "n/c" padded on the right when value < lowest, else NegFloatToStrWidth.
std::string WriteFloatToStrWidth(double value, double lowest, std::int32_t width,
                                 std::int32_t decimals);

// Pads on the right to the width; widths of 1,024 or more leave the text as is.
std::string FixedWidthText(std::string_view text, std::int32_t width);
// Pads on the right to the width, but never beyond 40 characters.
std::string PadStrToWidth(std::string_view text, std::int32_t width);
// Pads a shorter text to the width; a longer one keeps width div 2 - 2 leading
// characters, "[...]" and as many trailing ones as make the width.
std::string FitStrToWidth(std::string_view text, std::int32_t width);
// A text longer than n becomes its first n div 2 - 2 characters, "..." and its
// last n div 2 - 1 characters.
std::string TruncateMiddle(std::string_view text, std::int32_t n);
// n blanks.
std::string Blanks(std::int32_t n);
// The texts joined in order, appended into one string. Used where a literal
// goes in front of a temporary string: g++ 12's optimiser reports a false
// overlap in that form (-Wrestrict).
std::string Concat(std::initializer_list<std::string_view> parts);
// "0", and for n > 0 "." and n zeros.
std::string ZeroDecimalsPattern(std::int32_t n);

// Raises Exception "A calculated value is NAN (Not a Number)" (directly) for a
// NaN; otherwise the value in fixed notation, right-aligned in the width, or in
// scientific notation with 3 decimals when the fixed text reads back as zero.
std::string CheckNotNaN(double value, std::int32_t decimals, std::int32_t width);
// The value formatted with the decimals and read back.
double RoundToPlaces(double value, std::int32_t places);
// A text that reads as a number, rounded to the places and written in the
// shortest form; other texts unchanged.
std::string FormatNumberText(std::string_view text, std::int32_t places);
// The "shortest general" number text: 15 significant digits, no trailing
// zeros (0.3 -> "0.3"), locale-free.
std::string FloatToStrShortest(double value);
// Fixed notation with the decimals, of the value rounded first to the given
// significant digits (precision); scientific notation with precision digits
// when the integer part has more digits than that.
std::string FloatToStrFixed(double value, std::int32_t precision, std::int32_t decimals);
// The number, or the default when the text is not one (locale-free; blanks
// around the number are allowed).
std::int32_t StrToIntWithDefault(std::string_view text, std::int32_t defaultValue);
double StrToFloatWithDefault(std::string_view text, double defaultValue);
// Always 0.0: this edition has no clock source for run times.
double ElapsedSeconds();

// ---- Sequence letters and codes ------------------------------------------------------
// Letters are compared in upper case unless said otherwise.

bool IsNucleotideLetter(char c);               // A C G T U
bool IsAminoLetter(char c);                    // the twenty amino-acid letters
bool IsUnambiguousBaseCode(std::uint8_t code); // 1, 2, 4 or 8
bool IsValidNameChar(char c);                  // letters, digits, "*", "+", "-", "_" (exact case)
// A 0, T/U 1, C 2, G 3, anything else 4.
std::uint8_t NucLetterToIndex(char c);
// "A", "T", "C", "G" for 0..3, else "Error in IntMapToNuc".
std::string IntMapToNuc(std::int32_t index);
// 0..19 in ACDEFGHIKLMNPQRSTVWY order, anything else 20.
std::uint8_t AminoLetterToIndex(char c);
// Nucleotide bit code with the IUPAC unions; N, X and anything else 255.
std::uint8_t NucLetterToBits(char c);
// The letter of a nucleotide bit code (15 N, 255 X); "?" for 0 and others.
char NucBitsToLetter(std::uint8_t code);
// Amino-acid bit code; B 0x804, Z 0x2008, X and anything else 0x0FFFFFFF.
std::uint32_t AminoLetterToBits(char c);
// The letter of a single-residue code, B, Z, or X (0xFFFFF or 0x0FFFFFFF);
// "?" for any other code.
char AminoBitsToLetter(std::uint32_t code);

// Recoding table over the letters A..Z (entry 0 is A).
using TRecodeMap = std::array<char, 26>;
// Sets every entry to defaultLetter, then reads the scheme between its first
// "(" and the next ")": "|" separates groups, and each letter of a group whose
// entry still holds the default gets the group's first letter.
void BuildRecodeMap(std::string_view scheme, TRecodeMap& map, char defaultLetter);
// The map's letter for A..Z; any other character unchanged.
char RecodeLetter(char c, const TRecodeMap& map);
// Display colour of an amino-acid letter as 0xRRGGBB; white for others.
std::uint32_t AminoAcidColor(char c);
// "Ala", "Arg", ... for the twenty letters (exact case); "***" otherwise.
std::string AminoThreeLetterCode(char c);

// ---- Tests over a column or a sequence --------------------------------------------------
// The letters are the n characters of a column or sequence (a buffer of n
// characters is passed as std::string_view(p, n)).

// Parsimony-informative when at least two valid letters occur at least twice
// each (changes is then 0); otherwise changes is the number of valid letters
// minus the count of the most frequent one.
bool IsParsimInfoNuc(std::string_view letters, std::int32_t& changes);
bool IsParsimInfoAmino(std::string_view letters, std::int32_t& changes);
bool HasNonNucleotide(std::string_view letters);
bool HasNonAmino(std::string_view letters);
std::int32_t CountNonNucleotide(std::string_view letters);
std::int32_t CountNonAmino(std::string_view letters);
// Codon codes: 0..63 are codons, higher values gaps and missing data.
bool HasCodeAbove63(std::span<const std::uint8_t> codes);
std::int32_t CountCodesAbove63(std::span<const std::uint8_t> codes);
bool HasStopLetter(std::string_view letters);
// True when a code below 64 translates to "*" in the 64-letter code table.
bool HasStopCodon(std::span<const std::uint8_t> codes, std::span<const char> codeTable);
// The first "*" at positions 1 to length - 2 of the sequences; row is the
// 1-based sequence number, column the 1-based position; both -1 when none.
bool FindFirstStop(std::span<const std::string> sequences, std::int32_t& row, std::int32_t& column);

// ---- Newick texts --------------------------------------------------------------------

// "(" + the tree up to its first ";" + "," + taxon + ");". A tree without ";"
// gives a warning and an empty tree part.
std::string JoinTaxonToNewick(std::string_view tree, std::string_view taxonName);
// The same for a tree that must hold a ";": raises "Invalid Newick tree; no
// semi-colon found." (code 4523) when it has none.
std::string CheckNewickTree(std::string_view tree, std::string_view taxonName);
// The named file's contents, or the text itself when no such file exists,
// without blanks, tabs and line ends. Without a final ";" the user is asked
// whether to go on: No returns false, Yes appends ";". Returns whether the
// result passes IsNewickBalanced.
bool ReadNewickFileChecked(const std::string& fileNameOrText, std::string& text);
// ReadNewickFileChecked without the question (";" appended silently).
bool IsNewickValid(const std::string& fileNameOrText);
// Parentheses balanced per tree, at least two children in each pair, and every
// ";" closing a tree that has parentheses; comments and quoted labels skipped.
bool IsNewickBalanced(std::string_view text);

// ---- Folders ---------------------------------------------------------------------------

// Makes the folder of the trimmed path the current folder when it exists;
// returns whether that succeeded.
bool ChangeDirToFileFolder(std::string_view path);
// Whether a new file can be made in the folder: tried by making and removing
// an empty hidden file, since permissions do not tell (root passes them, and
// /proc takes no new files even from root).
bool CanCreateFilesIn(const std::string& folder);
// Creates the folder and its missing parents; a failure shows a warning.
// Returns whether the folder exists afterwards.
bool CreateFolderPath(const std::string& folder);
// The text unchanged.
std::string PassThroughText(std::string_view text);

// True when a request's process types hold a RelTime analysis (ppRelTimeML,
// ppRelTimeBLens or ppRelTimeLS). Takes the request's list of process types.
bool IsRelTimeRequest(std::span<const TProcessType> processTypes);

} // namespace zelk
