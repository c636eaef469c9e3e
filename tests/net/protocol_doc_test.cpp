// PROTOCOL.md and the typed messages cannot drift: the message tables and the parts table
// are read and held against every record's fields, types, limits and optional marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/net/messages.h"
#include "tests/net/message_fields_lister.h"

namespace net::test {
namespace {

// One entry of a field list, written as "name (type, note)"; the note is whatever follows the
// first top-level comma in the parentheses, and may be empty.
struct DocField {
    std::string name, type, note;
};

struct DocRow {
    std::string key;  // a message's number, or a part's name
    std::string name;
    std::vector<DocField> fields;
    // True when the whole field list stood in square brackets, which marks a part that is an array
    // of its own.
    bool bracketed = false;
};

// Strips spaces only. A string of nothing but spaces gives an empty one; the test for npos comes
// first because substr would throw on that position.
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Splits at `sep` where no parenthesis, bracket or backquote is open.
std::vector<std::string> splitTop(const std::string& s, char sep) {
    std::vector<std::string> out;
    int depth = 0;
    bool quoted = false;
    std::string cur;
    for (char ch : s) {
        // Between backquotes the brackets are not counted and the separator does not split, so
        // code quoted in a cell may contain either.
        if (ch == '`') quoted = !quoted;
        if (!quoted && (ch == '(' || ch == '[')) ++depth;
        if (!quoted && (ch == ')' || ch == ']')) --depth;
        // Split at a comma, "a (u, x), b (str)" gives "a (u, x)" and " b (str)": the first comma
        // is at depth 1 and stays in its piece. Pieces keep their spaces, so callers trim them.
        if (ch == sep && depth == 0 && !quoted) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    // The last piece is added even when empty, so the result has at least one element and callers
    // may use front() without a check.
    out.push_back(cur);
    return out;
}

// The fields of one table cell: everything before a top-level ';' or ' — '.
std::vector<DocField> parseFields(std::string cell, bool& bracketed) {
    cell = trim(splitTop(cell, ';').front());
    if (auto dash = cell.find(" — "); dash != std::string::npos) {
        // Only a dash outside parentheses ends the list.
        int depth = 0;
        for (std::size_t k = 0; k < cell.size(); ++k) {
            if (cell[k] == '(' || cell[k] == '[') ++depth;
            if (cell[k] == ')' || cell[k] == ']') --depth;
            // The separator is five bytes in UTF-8, two spaces and a three-byte dash, and compare
            // counts bytes.
            if (depth == 0 && cell.compare(k, 5, " — ") == 0) {
                cell = trim(cell.substr(0, k));
                break;
            }
        }
    }
    bracketed = !cell.empty() && cell.front() == '[';
    // Takes what lies between the brackets: in "[a (u), b (str)]" the closing one is at index 15,
    // so 14 characters from index 1 are kept.
    if (bracketed) cell = cell.substr(1, cell.rfind(']') - 1);
    std::vector<DocField> out;
    // A lone dash, or one followed by a remark, means no fields. Without this return the split
    // below would make a field out of the dash.
    if (cell == "—" || cell.rfind("— ", 0) == 0) return out;
    for (auto part : splitTop(cell, ',')) {
        part = trim(part);
        DocField f;
        const auto open = part.find(" (");
        if (open == std::string::npos) {
            f.name = f.type = part;  // a part written in line, such as the stamp
        } else {
            f.name = part.substr(0, open);
            // From "nick (str, ≤ 64)" this takes "str, ≤ 64", which then gives the type "str" and
            // the note " ≤ 64". Searching for the last closing parenthesis keeps inner pairs in
            // the note.
            std::string inside = part.substr(open + 2, part.rfind(')') - open - 2);
            auto pieces = splitTop(inside, ',');
            f.type = trim(pieces.front());
            // The + 1 steps over the comma. Without a note there is none: for "str" the offset
            // would be 4 in a string of 3, where substr throws, so min turns it into an empty
            // note.
            f.note = inside.substr(std::min(inside.size(), pieces.front().size() + 1));
        }
        out.push_back(f);
    }
    return out;
}

// The rows of the table that follows `heading`.
std::vector<DocRow> readTable(const std::string& doc, const std::string& heading) {
    std::vector<DocRow> rows;
    // The newlines on both sides make the heading match a whole line, not the start of a longer
    // one; they are also the 2 added below to get past it.
    auto at = doc.find("\n" + heading + "\n");
    EXPECT_NE(at, std::string::npos) << heading;
    // A function that returns a value cannot use ASSERT, so the failure is recorded above and the
    // caller gets no rows.
    if (at == std::string::npos) return rows;
    std::istringstream in(doc.substr(at + heading.size() + 2));
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        // Text between the heading and the table is passed over; once a row has been seen, the
        // first other line ends the table.
        if (line.empty() || line.front() != '|') {
            if (inTable) break;
            continue;
        }
        inTable = true;
        // Cuts off the outer bars, so a row has to end with its bar. A bar inside backquotes or
        // parentheses does not start a new cell.
        auto cells = splitTop(line.substr(1, line.size() - 2), '|');
        for (auto& c : cells) c = trim(c);
        if (cells.front() == "#" || cells.front() == "Part" || cells.front().rfind("---", 0) == 0)
            continue;
        DocRow r;
        r.key = cells[0];
        // Message tables have three columns: number, name and fields. The parts table has two, and
        // there the name serves as the key as well.
        r.name = cells.size() == 3 ? cells[1] : cells[0];
        r.fields = parseFields(cells.back(), r.bracketed);
        rows.push_back(r);
    }
    return rows;
}

// Falls back to the working directory when the variable is not set. A file that cannot be opened
// gives an empty string and no error here, which the callers' checks then turn into a failure.
std::string readDoc() {
    const char* root = std::getenv("KORVO_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/platform/net/PROTOCOL.md");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void expectFieldsMatch(const std::vector<FieldInfo>& code, const std::vector<DocField>& doc) {
    // Both lists are indexed together below, so a difference in length has to end the comparison
    // here.
    ASSERT_EQ(doc.size(), code.size()) << "number of fields";
    for (std::size_t k = 0; k < code.size(); ++k) {
        const auto& c = code[k];
        const auto& d = doc[k];
        SCOPED_TRACE("field " + c.name);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.type, c.type);
        // Comparing the two truth values checks both directions: a mark missing from the document
        // fails, and so does one the record does not have.
        EXPECT_EQ(d.note.find("optional") != std::string::npos, c.optional)
            << "optional: " << d.note;
        if (c.maxLength) {
            EXPECT_NE(d.note.find("≤ " + std::to_string(c.maxLength)), std::string::npos)
                << "length limit: " << d.note;
        }
        EXPECT_EQ(d.note.find("non-empty") != std::string::npos, c.minLength > 0) << d.note;
        if (c.maxValue) {
            EXPECT_NE(d.note.find(".." + std::to_string(c.maxValue)), std::string::npos)
                << "value limit: " << d.note;
        }
        if (c.type == "bin") {
            EXPECT_EQ(d.note.find("or empty") != std::string::npos, c.emptyAllowed) << d.note;
        }
        // Such a limit has a name in the document and not a number, so only the presence of "≤"
        // before a backquote is checked.
        if (c.configuredLimit) {
            EXPECT_NE(d.note.find("≤ `"), std::string::npos) << d.note;
        }
    }
}

template <class Tuple>
void expectMessagesMatch(const std::vector<DocRow>& rows) {
    std::map<int, const DocRow*> byNumber;
    // The map points into rows, which the caller keeps alive during the call. Keys have to be
    // numbers, as stoi throws on other text.
    for (const auto& r : rows) byNumber[std::stoi(r.key)] = &r;
    std::size_t records = 0;
    forEachRecord<Tuple>([&]<class R>() {
        ++records;
        const int number = static_cast<int>(R::kType);
        SCOPED_TRACE(std::string(R::kName) + " (" + std::to_string(number) + ")");
        auto it = byNumber.find(number);
        ASSERT_NE(it, byNumber.end()) << "not in PROTOCOL.md";
        EXPECT_EQ(it->second->name, R::kName);
        expectFieldsMatch(listFields<R>(), it->second->fields);
    });
    // Each record has found its row by now, so equal counts leave no room for a spare row. A
    // number listed twice shows up here too: the map keeps one of the rows, but rows.size() counts
    // both.
    EXPECT_EQ(rows.size(), records) << "PROTOCOL.md lists a message no record has";
}

TEST(ProtocolDoc, MessageTablesMatchTheRecords) {
    const std::string doc = readDoc();
    ASSERT_FALSE(doc.empty()) << "PROTOCOL.md not found (KORVO_SOURCE_DIR)";
    {
        SCOPED_TRACE("client to server");
        expectMessagesMatch<msg::ToServer>(readTable(doc, "## Client to server"));
    }
    {
        SCOPED_TRACE("server to client");
        expectMessagesMatch<msg::ToClient>(readTable(doc, "## Server to client"));
    }
}

TEST(ProtocolDoc, PartsTableMatchesTheRecords) {
    const auto rows = readTable(readDoc(), "## Parts of messages");
    std::map<std::string, const DocRow*> byName;
    for (const auto& r : rows) byName[r.name] = &r;
    std::size_t parts = 0;
    // Parts are looked up by label, having no number. A new part has to be added to this list as
    // well as to the document, or the count at the end differs.
    forEachRecord<std::tuple<msg::Stamp, msg::ActorEntry, msg::ListEntry, msg::StreamEntry,
                             msg::FriendEntry>>([&]<class R>() {
        ++parts;
        SCOPED_TRACE(R::kLabel);
        auto it = byName.find(std::string(R::kLabel));
        ASSERT_NE(it, byName.end()) << "not in PROTOCOL.md";
        // The stamp sits in line with a message's fields; the others are arrays of their own.
        const bool inLine = std::is_same_v<R, msg::Stamp>;
        EXPECT_EQ(it->second->bracketed, !inLine);
        expectFieldsMatch(listFields<R>(), it->second->fields);
    });
    EXPECT_EQ(rows.size(), parts);
}

}  // namespace
}  // namespace net::test
