// The registrar's semantics against the registry stand-in.
#include "provider/module/registrar.h"

#include <gtest/gtest.h>

#include "registry/testing/registry_test_util.h"
#include "testing/scoped_state_root.h"

namespace vosk::provider {
namespace {

// One script covers every form: a NoRemove parent, a ForceRemove key whose name and default use
// replacements and %%, named s and d values, '' inside text, a key with neither value nor block
// (Plain), and a second top-level key.
constexpr char kScript[] = R"(
HKCR
{
	NoRemove Parent
	{
		ForceRemove '%NAME%' = s 'default of %NAME% at 100%%'
		{
			val Named = s '%VALUE%'
			val Count = d 42
			Child = s 'it''s here'
		}
		Plain
	}
	Top = s 'top'
}
)";

// Replacement happens after a token has been split off, so the braces in {ID} become part of the
// key name and are never read as block tokens.
const Replacements kReplacements = {{L"NAME", L"{ID}"}, {L"VALUE", L"v"}};

bool Exists(const wchar_t* path) {
  UniqueHkey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

// Uses EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions that return
// void.
std::wstring Default(const wchar_t* path) {
  UniqueHkey key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.out()), ERROR_SUCCESS);
  return registry::QueryString(key.get(), nullptr);
}

TEST(Registrar, RegistersKeysValuesAndReplacements) {
  ScopedStateRoot root;
  // A stale subkey that ForceRemove must clear away.
  UniqueHkey stale;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Parent\\{ID}\\Stale", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, stale.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RunRegistrarScript(kScript, kReplacements, RegistrarAction::kRegister), S_OK);
  EXPECT_EQ(Default(L"Parent\\{ID}"), L"default of {ID} at 100%");
  EXPECT_EQ(Default(L"Parent\\{ID}\\Child"), L"it's here");
  EXPECT_EQ(Default(L"Top"), L"top");
  EXPECT_TRUE(Exists(L"Parent\\Plain"));
  EXPECT_FALSE(Exists(L"Parent\\{ID}\\Stale"));
  UniqueHkey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Parent\\{ID}", 0, KEY_READ, key.out()),
            ERROR_SUCCESS);
  EXPECT_EQ(registry::QueryString(key.get(), L"Named"), L"v");
  DWORD count = 0, size = sizeof count;
  EXPECT_EQ(RegQueryValueExW(key.get(), L"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 42u);
}

// Parent is NoRemove, so both Parent and a subkey the script never names survive. Its listed
// subkeys and the top-level key Top go.
TEST(Registrar, UnregisteringKeepsNoRemoveKeysAndTheirOtherSubkeys) {
  ScopedStateRoot root;
  ASSERT_EQ(RunRegistrarScript(kScript, kReplacements, RegistrarAction::kRegister), S_OK);
  UniqueHkey other;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Parent\\SomeoneElse", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, other.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RunRegistrarScript(kScript, kReplacements, RegistrarAction::kUnregister), S_OK);
  EXPECT_TRUE(Exists(L"Parent"));
  EXPECT_TRUE(Exists(L"Parent\\SomeoneElse"));
  EXPECT_FALSE(Exists(L"Parent\\{ID}"));
  EXPECT_FALSE(Exists(L"Parent\\Plain"));
  EXPECT_FALSE(Exists(L"Top"));
  // Unregistering again finds nothing to delete, which is no failure.
  EXPECT_EQ(RunRegistrarScript(kScript, kReplacements, RegistrarAction::kUnregister), S_OK);
}

// A script whose deepest key is `levels` below its root key.
std::string Nested(int levels) {
  // Nested(2) builds HKCR { K { K } }: levels - 1 opened K blocks, one bare K, then a closing
  // brace for each block, the root's included.
  std::string script = "HKCR {";
  for (int level = 1; level < levels; ++level) script += " K {";
  script += " K";
  for (int level = 0; level < levels; ++level) script += " }";
  return script;
}

TEST(Registrar, ScriptsThatDoNotParseChangeNothing) {
  ScopedStateRoot root;
  // Each script fails for a different reason: an unknown root, an unterminated quote, an unknown
  // value type, an unknown replacement, val followed by = instead of a name, trailing text after a
  // number, and nesting. Nested(512) opens a block at depth 512, one past kMaxNesting, and
  // Nested(100000) is stopped at that same depth.
  const std::string bad[] = {"HKXX { A }", "HKCR { A = s 'unterminated }", "HKCR { A = q 'x' }",
                             "HKCR { '%UNKNOWN%' }", "HKCR { A { val = s 'x' } }",
                             "HKCR { A = d 12x }",
                             // Deeper than the registry holds keys; the second ran the parser out
                             // of stack.
                             Nested(512), Nested(100000)};
  for (const std::string& script : bad) {
    SCOPED_TRACE(script.substr(0, 40));
    // A valid root follows each bad script, and Marker must stay absent: the parse fails as a
    // whole before any key is written.
    EXPECT_EQ(
        RunRegistrarScript(script + " HKCR { Marker }", kReplacements, RegistrarAction::kRegister),
        HRESULT_FROM_WIN32(13));
    EXPECT_FALSE(Exists(L"Marker"));
  }
}

}  // namespace
}  // namespace vosk::provider
