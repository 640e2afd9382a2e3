/*
 * Converts between plain text and HTML text. Encoding is a simple pass over UTF-16 units; decoding
 * runs a state machine over UTF-8 bytes, looking names up in a map built from a static table and
 * passing numeric references through range checks. HtmlToText first strips the markup in a scan of
 * its own and then hands what is left to the same decoder. The only shared state is the name map,
 * which does not change once built.
 */
#include "core/foundation/html_entities.h"

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/foundation/utf.h"
#include "core/foundation/windows_1252.h"

// The decoder works on the UTF-8 form, byte by byte, with these states:
//   Text      copying bytes; '&' starts a reference (AfterAmp).
//   AfterAmp  '#' -> AfterHash; a letter starts a name (Name); else "&" is
//             written back and the byte handled as in Text.
//   Name      letters and digits extend the name; ';' ends it (known names
//             give their code point, unknown ones are written back as read);
//             anything else writes "&name" back and is handled as in Text.
//   AfterHash 'x'/'X' -> Hex, a digit -> Decimal; else "&#" is dropped.
//   Decimal/Hex  digits accumulate; ';' writes the value; anything else drops
//             the reference and is handled as in Text.
// The end of the input acts like a byte other than ';'.

namespace tesselo {

namespace {

// A reference name without its "&" and ";", and the character it stands for.
struct NamedReference {
  const char* name;
  uint32_t codePoint;
};

// Names are case-sensitive: "Dagger" and "dagger" are different characters. The entry with the
// null name ends the table and must stay last, as the map is filled by walking up to it. No real
// entry may have code point 0, which LookupHtmlEntity returns for an unknown name.
constexpr NamedReference kNamedReferences[] = {
    {"quot", 34},     {"amp", 38},       {"lt", 60},        {"gt", 62},       {"nbsp", 160},
    {"iexcl", 161},   {"cent", 162},     {"pound", 163},    {"curren", 164},  {"yen", 165},
    {"brvbar", 166},  {"sect", 167},     {"uml", 168},      {"copy", 169},    {"ordf", 170},
    {"laquo", 171},   {"not", 172},      {"shy", 173},      {"reg", 174},     {"macr", 175},
    {"deg", 176},     {"plusmn", 177},   {"sup2", 178},     {"sup3", 179},    {"acute", 180},
    {"micro", 181},   {"para", 182},     {"middot", 183},   {"cedil", 184},   {"sup1", 185},
    {"ordm", 186},    {"raquo", 187},    {"frac14", 188},   {"frac12", 189},  {"frac34", 190},
    {"iquest", 191},  {"Agrave", 192},   {"Aacute", 193},   {"Acirc", 194},   {"Atilde", 195},
    {"Auml", 196},    {"Aring", 197},    {"AElig", 198},    {"Ccedil", 199},  {"Egrave", 200},
    {"Eacute", 201},  {"Ecirc", 202},    {"Euml", 203},     {"Igrave", 204},  {"Iacute", 205},
    {"Icirc", 206},   {"Iuml", 207},     {"ETH", 208},      {"Ntilde", 209},  {"Ograve", 210},
    {"Oacute", 211},  {"Ocirc", 212},    {"Otilde", 213},   {"Ouml", 214},    {"times", 215},
    {"Oslash", 216},  {"Ugrave", 217},   {"Uacute", 218},   {"Ucirc", 219},   {"Uuml", 220},
    {"Yacute", 221},  {"THORN", 222},    {"szlig", 223},    {"agrave", 224},  {"aacute", 225},
    {"acirc", 226},   {"atilde", 227},   {"auml", 228},     {"aring", 229},   {"aelig", 230},
    {"ccedil", 231},  {"egrave", 232},   {"eacute", 233},   {"ecirc", 234},   {"euml", 235},
    {"igrave", 236},  {"iacute", 237},   {"icirc", 238},    {"iuml", 239},    {"eth", 240},
    {"ntilde", 241},  {"ograve", 242},   {"oacute", 243},   {"ocirc", 244},   {"otilde", 245},
    {"ouml", 246},    {"divide", 247},   {"oslash", 248},   {"ugrave", 249},  {"uacute", 250},
    {"ucirc", 251},   {"uuml", 252},     {"yacute", 253},   {"thorn", 254},   {"yuml", 255},
    {"OElig", 338},   {"oelig", 339},    {"Scaron", 352},   {"scaron", 353},  {"Yuml", 376},
    {"fnof", 402},    {"circ", 710},     {"tilde", 732},    {"Alpha", 913},   {"Beta", 914},
    {"Gamma", 915},   {"Delta", 916},    {"Epsilon", 917},  {"Zeta", 918},    {"Eta", 919},
    {"Theta", 920},   {"Iota", 921},     {"Kappa", 922},    {"Lambda", 923},  {"Mu", 924},
    {"Nu", 925},      {"Xi", 926},       {"Omicron", 927},  {"Pi", 928},      {"Rho", 929},
    {"Sigma", 931},   {"Tau", 932},      {"Upsilon", 933},  {"Phi", 934},     {"Chi", 935},
    {"Psi", 936},     {"Omega", 937},    {"alpha", 945},    {"beta", 946},    {"gamma", 947},
    {"delta", 948},   {"epsilon", 949},  {"zeta", 950},     {"eta", 951},     {"theta", 952},
    {"iota", 953},    {"kappa", 954},    {"lambda", 955},   {"mu", 956},      {"nu", 957},
    {"xi", 958},      {"omicron", 959},  {"pi", 960},       {"rho", 961},     {"sigmaf", 962},
    {"sigma", 963},   {"tau", 964},      {"upsilon", 965},  {"phi", 966},     {"chi", 967},
    {"psi", 968},     {"omega", 969},    {"thetasym", 977}, {"upsih", 978},   {"piv", 982},
    {"ensp", 8194},   {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},   {"zwj", 8205},
    {"lrm", 8206},    {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},  {"lsquo", 8216},
    {"rsquo", 8217},  {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},  {"bdquo", 8222},
    {"dagger", 8224}, {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230}, {"permil", 8240},
    {"prime", 8242},  {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250}, {"oline", 8254},
    {"frasl", 8260},  {"euro", 8364},    {"image", 8465},   {"weierp", 8472}, {"real", 8476},
    {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},    {"uarr", 8593},   {"rarr", 8594},
    {"darr", 8595},   {"harr", 8596},    {"crarr", 8629},   {"lArr", 8656},   {"uArr", 8657},
    {"rArr", 8658},   {"dArr", 8659},    {"hArr", 8660},    {"forall", 8704}, {"part", 8706},
    {"exist", 8707},  {"empty", 8709},   {"nabla", 8711},   {"isin", 8712},   {"notin", 8713},
    {"ni", 8715},     {"prod", 8719},    {"sum", 8721},     {"minus", 8722},  {"lowast", 8727},
    {"radic", 8730},  {"prop", 8733},    {"infin", 8734},   {"ang", 8736},    {"and", 8743},
    {"or", 8744},     {"cap", 8745},     {"cup", 8746},     {"int", 8747},    {"there4", 8756},
    {"sim", 8764},    {"cong", 8773},    {"asymp", 8776},   {"ne", 8800},     {"equiv", 8801},
    {"le", 8804},     {"ge", 8805},      {"sub", 8834},     {"sup", 8835},    {"nsub", 8836},
    {"sube", 8838},   {"supe", 8839},    {"oplus", 8853},   {"otimes", 8855}, {"perp", 8869},
    {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970}, {"rfloor", 8971},
    {"lang", 9001},   {"rang", 9002},    {"loz", 9674},     {"spades", 9824}, {"clubs", 9827},
    {"hearts", 9829}, {"diams", 9830},   {nullptr, 0},
};

const std::unordered_map<std::string, uint32_t>& NamedReferenceMap() {
  // Built once, even under concurrent first calls.
  static const std::unordered_map<std::string, uint32_t> map = [] {
    std::unordered_map<std::string, uint32_t> m;
    for (const NamedReference* r = kNamedReferences; r->name != nullptr; ++r) {
      m.emplace(r->name, r->codePoint);
    }
    return m;
  }();
  return map;
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit in either case, or -1 for any other byte.
int HexDigit(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes a Unicode scalar value as UTF-8.
void AppendUtf8(uint32_t v, std::string* out) {
  // The lead byte tells the length and each following byte carries six bits. The euro sign,
  // 0x20AC, takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
  if (v < 0x80) {
    out->push_back(static_cast<char>(v));
  } else if (v < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (v >> 6)));
    out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else if (v < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (v >> 12)));
    out->push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (v >> 18)));
    out->push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (v & 0x3F)));
  }
}

// A numeric reference: nothing for zero, U+FFFD for anything that is not a
// scalar value (the strict conversion back would otherwise reject the whole
// text), and windows-1252's character for a C1 control, as browsers show
// them ("&#150;" is the en dash pages mean).
void AppendNumericReference(uint32_t value, bool overflowed, std::string* out) {
  // "&#xD800;" is half of a surrogate pair and "&#x110000;" lies past the last code point, so both
  // become U+FFFD.
  if (overflowed || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    AppendUtf8(kReplacementCharacter, out);
  } else if (value != 0) {
    AppendUtf8(Windows1252CodePoint(value), out);
  }
}

// While the state is not kText, a reference is pending and none of its bytes are in the output
// yet; each way out has to write them, replace them or drop them.
enum class State { kText, kAfterAmp, kName, kAfterHash, kDecimal, kHex };

// Accumulates value * base + digit, remembering an overflow of 32 bits.
void Accumulate(uint32_t base, uint32_t digit, uint32_t* value, bool* overflowed) {
  // Once set, the overflow stays, however many digits follow. For "4294967296" the last step
  // computes 429496729 * 10 + 6, one above the 32-bit maximum, so the reference ends up as U+FFFD
  // instead of wrapping round to 0.
  if (*overflowed) return;
  const uint64_t next = uint64_t{*value} * base + digit;
  if (next > UINT32_MAX) {
    *overflowed = true;
  } else {
    *value = static_cast<uint32_t>(next);
  }
}

}  // namespace

// Escapes "&" and the control units below 0x20; everything else, "<" and quotes included, passes
// unchanged. The decoder restores what is escaped here, except a zero unit: it becomes "&#0;",
// which decodes to nothing.
string16 EncodeHtmlText(const string16& text) {
  string16 out;
  out.reserve(text.size());
  for (const char16 unit : text) {
    if (unit == u'&') {
      out += u"&amp;";
    } else if (unit < 0x20) {
      out += u"&#";
      // Units here are at most 31, so two digits are enough. A tab (9) skips the tens digit and
      // gives "&#9;", a line feed gives "&#10;".
      if (unit >= 10) out.push_back(static_cast<char16>(u'0' + unit / 10));
      out.push_back(static_cast<char16>(u'0' + unit % 10));
      out.push_back(u';');
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

// Takes the bare name, such as "amp", in its exact case. 0 means that the name is unknown.
uint32_t LookupHtmlEntity(std::string_view name) {
  const auto& map = NamedReferenceMap();
  const auto found = map.find(std::string(name));
  return found == map.end() ? 0 : found->second;
}

std::string DecodeHtmlEntitiesToUtf8(const string16& text) {
  std::string in;
  // Text that cannot be converted gives an empty result, not a partly decoded one.
  if (!ConvertUtf16ToUtf8(text, &in)) return std::string();
  return DecodeHtmlEntitiesUtf8(in);
}

// Makes one pass and does not look at its own output again, so "&amp;lt;" gives "&lt;" and not
// "<". Bytes of 0x80 and above are neither letters nor digits here, so multi-byte characters are
// copied through whole and end a pending reference.
std::string DecodeHtmlEntitiesUtf8(std::string_view in) {
  // Most text holds no reference at all.
  if (in.find('&') == std::string_view::npos) return std::string(in);
  const auto& names = NamedReferenceMap();

  std::string out;
  // Decoding never makes the text longer, so this is enough: the shortest complete reference has
  // four bytes, as in "&ni;", and a character takes at most four.
  out.reserve(in.size());
  std::string name;
  uint32_t value = 0;
  bool overflowed = false;
  State state = State::kText;

  // The extra round at i == in.size() lets a reference still pending at the end be written back or
  // dropped.
  for (size_t i = 0; i <= in.size(); ++i) {
    const bool at_end = i == in.size();
    // The end also reads as byte 0, so the branches test at_end and do not rely on c to recognise
    // it.
    const unsigned char c = at_end ? 0 : static_cast<unsigned char>(in[i]);
    // Set when the byte ends a pending reference and must then be handled as
    // in Text.
    bool handle_as_text = false;
    switch (state) {
      case State::kText:
        handle_as_text = true;
        break;
      case State::kAfterAmp:
        if (!at_end && c == '#') {
          state = State::kAfterHash;
        } else if (!at_end && IsLetter(c)) {
          name.assign(1, static_cast<char>(c));
          state = State::kName;
        } else {
          // In "&&lt;" the first "&" is written here and the second, handled as text, starts a
          // reference of its own, giving "&<".
          out.push_back('&');
          handle_as_text = true;
        }
        break;
      case State::kName:
        if (!at_end && (IsLetter(c) || IsDigit(c))) {
          name.push_back(static_cast<char>(c));
        } else if (!at_end && c == ';') {
          const auto it = names.find(name);
          if (it != names.end()) {
            AppendUtf8(it->second, &out);
          } else {
            out.append("&").append(name).append(";");
          }
          state = State::kText;
        } else {
          // Without a ";" even a known name stays as written: "&copy 2" comes out unchanged, and
          // so does the "&T" at the end of "AT&T".
          out.append("&").append(name);
          handle_as_text = true;
        }
        break;
      case State::kAfterHash:
        value = 0;
        overflowed = false;
        if (!at_end && (c == 'x' || c == 'X')) {
          state = State::kHex;
        } else if (!at_end && IsDigit(c)) {
          // This digit is already part of the number. The hex branch has only read its "x" and
          // starts from 0, so "&#x;" ends with the value 0 and writes nothing.
          value = c - '0';
          state = State::kDecimal;
        } else {
          handle_as_text = true;
        }
        break;
      case State::kDecimal:
      case State::kHex: {
        // One branch serves both bases; a letter such as "A" continues a hex number but ends a
        // decimal one.
        const int digit = state == State::kHex ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
        if (!at_end && digit >= 0) {
          Accumulate(state == State::kHex ? 16 : 10, static_cast<uint32_t>(digit), &value,
                     &overflowed);
        } else if (!at_end && c == ';') {
          AppendNumericReference(value, overflowed, &out);
          state = State::kText;
        } else {
          // The digits read so far are lost, but the byte that ended them is kept: "&#65 x" gives
          // " x".
          handle_as_text = true;
        }
        break;
      }
    }
    if (handle_as_text) {
      state = State::kText;
      // Leaves the for loop, as this stands outside the switch. Anything pending has been settled
      // above.
      if (at_end) break;
      if (c == '&') {
        name.clear();
        state = State::kAfterAmp;
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
  }
  return out;
}

string16 DecodeHtmlEntities(const string16& text) {
  return Utf8ToUtf16(DecodeHtmlEntitiesToUtf8(text));
}

// Removes tags and comments, then decodes the references: "<b>1 &lt; 2</b>" gives "1 < 2". Nothing
// is put in place of a tag, so "a<br>b" gives "ab", and the text between an opening and a closing
// tag is kept whatever the element is.
string16 HtmlToText(const string16& html) {
  // Markup goes first, so that an escaped "&lt;b&gt;" stays as text.
  string16 text;
  // Stripping only removes units, so the input's size is an upper bound.
  text.reserve(html.size());
  const size_t size = html.size();
  size_t i = 0;
  while (i < size) {
    const char16 c = html[i];
    // A "<" at the very end sees a zero unit here and is kept as text.
    const char16 next = i + 1 < size ? html[i + 1] : u'\0';
    // A "<" counts as markup only before a letter, "/", "!" or "?", so "a < b" and "x<3" keep
    // theirs.
    const bool starts_markup =
        c == u'<' && ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') ||
                      next == u'/' || next == u'!' || next == u'?');
    if (!starts_markup) {
      text.push_back(c);
      ++i;
      continue;
    }
    if (html.compare(i, 4, u"<!--") == 0) {
      // The search starts past the opening "<!--", so its own dashes cannot serve as the closing
      // ones. A comment that is not closed takes the rest of the text with it.
      const size_t end = html.find(u"-->", i + 4);
      i = end == string16::npos ? size : end + 3;
      continue;
    }
    // To the ">" that closes the tag, passing over attribute values quoted
    // right after their "=" (an apostrophe elsewhere quotes nothing).
    char16 quote = 0;
    bool after_equals = false;
    // The first ++i steps over the "<" itself.
    for (++i; i < size; ++i) {
      const char16 d = html[i];
      if (quote) {
        // Only the same kind of quote ends the value, and a ">" inside it is passed over: the tag
        // <a title="x>y"> is removed whole. A quote left open runs to the end of the text.
        if (d == quote) quote = 0;
      } else if (d == u'>') {
        break;
      } else if (after_equals && (d == u'"' || d == u'\'')) {
        quote = d;
        after_equals = false;
      } else if (d == u'=') {
        after_equals = true;
      } else if (d != u' ' && d != u'\t' && d != u'\n' && d != u'\r' && d != u'\f') {
        // White space leaves the flag set, so a quote may follow "= " too. Any other character
        // begins an unquoted value, in which a later apostrophe, as in <a b=it's>, must not hide
        // the closing ">".
        after_equals = false;
      }
    }
    // Steps over the closing ">". If the text ended first, i already equals size and the
    // unfinished tag is dropped.
    if (i < size) ++i;
  }
  return DecodeHtmlEntities(text);
}

}  // namespace tesselo
