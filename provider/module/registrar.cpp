/*
 * Parses a registrar script into a tree of roots, keys and values, then walks that tree to create
 * or delete registry keys. Parser splits the script into tokens, expands %NAME% replacements in
 * each word and quoted text, and builds the tree by recursive descent, with one token of lookahead
 * so that a key may end without a block. RunRegistrarScript parses the whole script before any
 * registry call. It then hands each top-level key to Register or Unregister, which recurse through
 * the subkeys and stop at the first failing status.
 */
#include "provider/module/registrar.h"

#include <cctype>
#include <optional>
#include <stdexcept>

#include "unique_hkey.h"

namespace vosk::provider {
namespace {

// One value to write: type chooses the field that is used, text for REG_SZ and number for
// REG_DWORD. ParseValue produces only these two types.
struct ScriptValue {
  DWORD type = REG_SZ;
  std::wstring text;
  DWORD number = 0;
};

// The flags come from any mix of NoRemove, ForceRemove and Delete words in front of the name, and
// repeats are allowed. Values keep their script order, so a later value with the same name is
// written over an earlier one.
struct ScriptKey {
  std::wstring name;
  bool no_remove = false;
  bool force_remove = false;
  bool delete_key = false;
  std::optional<ScriptValue> default_value;
  std::vector<std::pair<std::wstring, ScriptValue>> values;
  std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
  HKEY root;
  std::vector<ScriptKey> keys;
};

// The registry holds keys at most 512 deep, the root key's own level
// included, so a script that nests keys deeper could never be registered;
// it is refused before the parser's recursion follows it off the end of
// the stack.
constexpr int kMaxNesting = 511;

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tokens are split on whitespace only, so braces and the equals sign must stand apart: HKCR{ is a
// single word and fails as an unknown root.
struct Token {
  enum class Kind { kWord, kQuoted, kOpen, kClose, kEquals, kEnd } kind;
  std::wstring text;
};

class Parser {
 public:
  Parser(std::string_view script, const Replacements& replacements)
      : script_(script), replacements_(replacements) {}

  std::vector<ScriptRoot> Parse() {
    std::vector<ScriptRoot> roots;
    for (Token token = Next(); token.kind != Token::Kind::kEnd; token = Next()) {
      if (token.kind != Token::Kind::kWord) throw ParseError("a root key name was expected");
      ScriptRoot root{RootKey(token.text), {}};
      Expect(Token::Kind::kOpen);
      ParseBlock(root.keys, nullptr, 1);
      roots.push_back(std::move(root));
    }
    return roots;
  }

 private:
  static HKEY RootKey(const std::wstring& name) {
    if (name == L"HKCR" || name == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (name == L"HKCU" || name == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (name == L"HKLM" || name == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    throw ParseError("unknown root key");
  }

  // Reads keys and named values up to the closing brace; `depth` counts
  // the blocks open, the root key's included.
  void ParseBlock(std::vector<ScriptKey>& keys, ScriptKey* owner, int depth) {
    if (depth > kMaxNesting) throw ParseError("keys nested too deeply");
    // The loop ends only at a closing brace. If the script ends inside a block, kEnd is neither a
    // close nor a name, so parsing fails.
    for (Token token = Next();; token = Next()) {
      if (token.kind == Token::Kind::kClose) return;
      if (token.kind != Token::Kind::kWord && token.kind != Token::Kind::kQuoted) {
        throw ParseError("a key name was expected");
      }
      // Only an unquoted val starts a named value, so a key that is literally called val must be
      // quoted. A named value may not stand directly under a root.
      if (token.kind == Token::Kind::kWord && token.text == L"val") {
        if (owner == nullptr) throw ParseError("a named value outside a key");
        const Token name = Next();
        if (name.kind != Token::Kind::kWord && name.kind != Token::Kind::kQuoted) {
          throw ParseError("a value name was expected");
        }
        Expect(Token::Kind::kEquals);
        owner->values.emplace_back(name.text, ParseValue());
        continue;
      }
      ScriptKey key;
      while (
          token.kind == Token::Kind::kWord &&
          (token.text == L"NoRemove" || token.text == L"ForceRemove" || token.text == L"Delete")) {
        key.no_remove |= token.text == L"NoRemove";
        key.force_remove |= token.text == L"ForceRemove";
        key.delete_key |= token.text == L"Delete";
        token = Next();
      }
      if (token.kind != Token::Kind::kWord && token.kind != Token::Kind::kQuoted) {
        throw ParseError("a key name was expected after its flags");
      }
      key.name = token.text;
      // A key may be followed by = and a default value, and then by a block. If no block follows,
      // the token already read is parked in pending_ so the loop reads it next, for example the
      // closing brace after Plain.
      Token after = Next();
      if (after.kind == Token::Kind::kEquals) {
        key.default_value = ParseValue();
        after = Next();
      }
      if (after.kind == Token::Kind::kOpen) {
        ParseBlock(key.subkeys, &key, depth + 1);
      } else {
        pending_ = after;
      }
      keys.push_back(std::move(key));
    }
  }

  ScriptValue ParseValue() {
    const Token type = Next();
    const Token data = Next();
    ScriptValue value;
    if (type.kind == Token::Kind::kWord && type.text == L"s" && data.kind == Token::Kind::kQuoted) {
      value.text = data.text;
      return value;
    }
    if (type.kind == Token::Kind::kWord && type.text == L"d") {
      std::size_t used = 0;
      // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. For 12x, stoul stops after
      // two of three characters, so used is 2 and the value is refused. The upper bound matters
      // where unsigned long is wider than a DWORD.
      const unsigned long number = std::stoul(data.text, &used, 0);
      if (used != data.text.size() || number > 0xFFFFFFFFul) throw ParseError("a bad number");
      value.type = REG_DWORD;
      value.number = static_cast<DWORD>(number);
      return value;
    }
    throw ParseError("a value of type s or d was expected");
  }

  void Expect(Token::Kind kind) {
    if (Next().kind != kind) throw ParseError("unexpected token");
  }

  // Returns the parked token if there is one; otherwise it scans a new token. Quoted text ends at
  // a lone quote, so 'it''s' reads as it's.
  Token Next() {
    if (pending_) {
      Token token = std::move(*pending_);
      pending_.reset();
      return token;
    }
    while (pos_ < script_.size() && std::isspace(static_cast<unsigned char>(script_[pos_]))) ++pos_;
    if (pos_ == script_.size()) return {Token::Kind::kEnd, {}};
    if (script_[pos_] == '\'') {
      std::string text;
      for (++pos_;; ++pos_) {
        if (pos_ == script_.size()) throw ParseError("an unterminated quoted text");
        if (script_[pos_] == '\'') {
          if (pos_ + 1 < script_.size() && script_[pos_ + 1] == '\'') {
            text += '\'';  // '' stands for a quote
            ++pos_;
            continue;
          }
          ++pos_;
          break;
        }
        text += script_[pos_];
      }
      return {Token::Kind::kQuoted, Replace(text)};
    }
    const std::size_t start = pos_;
    while (pos_ < script_.size() && !std::isspace(static_cast<unsigned char>(script_[pos_])))
      ++pos_;
    const std::string_view word = script_.substr(start, pos_ - start);
    if (word == "{") return {Token::Kind::kOpen, {}};
    if (word == "}") return {Token::Kind::kClose, {}};
    if (word == "=") return {Token::Kind::kEquals, {}};
    return {Token::Kind::kWord, Replace(std::string(word))};
  }

  // Each byte becomes the wide character of the same value. %NAME% is matched exactly, %% gives a
  // percent sign, and a % with no closing % fails. With NAME mapped to {ID}, default of %NAME% at
  // 100%% becomes default of {ID} at 100%.
  std::wstring Replace(const std::string& text) const {
    std::wstring result;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') {
        result += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
        continue;
      }
      const std::size_t end = text.find('%', i + 1);
      if (end == std::string::npos) throw ParseError("an unterminated replacement");
      const std::string name = text.substr(i + 1, end - i - 1);
      i = end;
      if (name.empty()) {
        result += L'%';
        continue;
      }
      const std::wstring wide(name.begin(), name.end());
      bool found = false;
      for (const auto& [key, value] : replacements_) {
        if (key == wide) {
          result += value;
          found = true;
        }
      }
      if (!found) throw ParseError("an unknown replacement");
    }
    return result;
  }

  std::string_view script_;
  const Replacements& replacements_;
  std::size_t pos_ = 0;
  std::optional<Token> pending_;
};

[[nodiscard]] LSTATUS SetValue(HKEY key, const wchar_t* name, const ScriptValue& value) {
  if (value.type == REG_DWORD) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                          sizeof value.number);
  }
  // The size counts the terminating null: top takes (3 + 1) * 2 = 8 bytes.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                        static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
}

// A tree that is already gone counts as deleted, so unregistering twice succeeds, and so does
// ForceRemove of a key that does not yet exist.
[[nodiscard]] LSTATUS DeleteTree(HKEY parent, const std::wstring& name) {
  const LSTATUS status = RegDeleteTreeW(parent, name.c_str());
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// ForceRemove clears the key and its whole tree before creating it again, so stale subkeys go;
// Delete clears the key and stops there. Otherwise the key is created or opened, its values are
// written, and its subkeys are registered under it in script order.
[[nodiscard]] LSTATUS Register(HKEY parent, const ScriptKey& key) {
  if (key.force_remove || key.delete_key) {
    if (LSTATUS status = DeleteTree(parent, key.name); status != ERROR_SUCCESS) return status;
    if (key.delete_key) return ERROR_SUCCESS;
  }
  UniqueHkey opened;
  LSTATUS status = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   opened.out(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (key.default_value &&
      (status = SetValue(opened.get(), nullptr, *key.default_value)) != ERROR_SUCCESS) {
    return status;
  }
  for (const auto& [name, value] : key.values) {
    if ((status = SetValue(opened.get(), name.c_str(), value)) != ERROR_SUCCESS) return status;
  }
  for (const ScriptKey& subkey : key.subkeys) {
    if ((status = Register(opened.get(), subkey)) != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// A key without NoRemove goes with its whole tree, whatever the script lists under it. A NoRemove
// key is kept and only its listed subkeys are unregistered. Values are never deleted one at a
// time, and a missing NoRemove key counts as done.
[[nodiscard]] LSTATUS Unregister(HKEY parent, const ScriptKey& key) {
  if (!key.no_remove) return DeleteTree(parent, key.name);
  UniqueHkey opened;
  LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, opened.out());
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  for (const ScriptKey& subkey : key.subkeys) {
    if ((status = Unregister(opened.get(), subkey)) != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT RunRegistrarScript(std::string_view script, const Replacements& replacements,
                           RegistrarAction action) {
  std::vector<ScriptRoot> roots;
  try {
    roots = Parser(script, replacements).Parse();
  } catch (const ParseError&) {
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  } catch (const std::logic_error&) {  // a number std::stoul refused
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }
  // Roots and keys run in script order, and the keys done before a failure stay written.
  for (const ScriptRoot& root : roots) {
    for (const ScriptKey& key : root.keys) {
      const LSTATUS status = action == RegistrarAction::kRegister ? Register(root.root, key)
                                                                  : Unregister(root.root, key);
      if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    }
  }
  return S_OK;
}

}  // namespace vosk::provider
