// The parts of the writer records that need no VSS: full paths, ancestry
// and the top-level flags.
#include "client/engine/writer.h"

#include <gtest/gtest.h>

#include "base/utf16.h"

namespace vosk::client {
namespace {

// Sets only fullPath, which is all that IsAncestorOf and MarkTopLevelComponents read.
VssComponent At(const std::wstring& fullPath) {
  VssComponent component;
  component.fullPath = fullPath;
  return component;
}

// The cases with a trailing backslash, a leading backslash or a lone backslash in the logical path
// show that no backslash is ever doubled.
TEST(WriterRecordsTest, FullPathsStartAtTheWritersRoot) {
  const struct {
    const wchar_t* logicalPath;
    const wchar_t* name;
    const wchar_t* fullPath;
  } cases[] = {
      {L"", L"X", L"\\X"},       {L"A\\B", L"X", L"\\A\\B\\X"}, {L"A\\B\\", L"X", L"\\A\\B\\X"},
      {L"\\A", L"X", L"\\A\\X"}, {L"\\", L"X", L"\\X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(std::wstring(c.logicalPath) + L" + " + c.name));
    EXPECT_EQ(ComponentFullPath(c.logicalPath, c.name), c.fullPath);
  }
}

TEST(WriterRecordsTest, AnAncestorsPathIsAProperPrefixEndingAtABackslash) {
  const struct {
    const wchar_t* ancestor;
    const wchar_t* descendant;
    bool isAncestor;
  } cases[] = {
      {L"\\A", L"\\A\\B", true},
      {L"\\A", L"\\A\\B\\C", true},
      {L"\\a", L"\\A\\B", true},
      {L"\\A\\B", L"\\a\\b\\c", true},
      {L"\\A", L"\\AB", false},
      {L"\\A", L"\\A", false},
      {L"\\A\\B", L"\\A", false},
      {L"\\A", L"\\B\\A", false},
      {L"\\\u00c4", L"\\\u00e4\\B", false},  // only A to Z fold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(std::wstring(c.ancestor) + L" of " + c.descendant));
    EXPECT_EQ(At(c.ancestor).IsAncestorOf(At(c.descendant)), c.isAncestor);
  }
}

// \A\B has the ancestor \A. \a\b\C also has \A as an ancestor, since case is ignored. \AB is top
// level, because "\A\" is not a prefix of "\AB\". \A and \X have no ancestor.
TEST(WriterRecordsTest, OnlyComponentsWithoutAncestorsAreTopLevel) {
  std::vector<VssComponent> components = {At(L"\\A\\B"), At(L"\\A"), At(L"\\AB"), At(L"\\a\\b\\C"),
                                          At(L"\\X")};
  MarkTopLevelComponents(components);
  const bool expected[] = {false, true, true, false, true};
  for (std::size_t i = 0; i < components.size(); ++i) {
    SCOPED_TRACE(ToUtf8(components[i].fullPath));
    EXPECT_EQ(components[i].isTopLevel, expected[i]);
  }
}

}  // namespace
}  // namespace vosk::client
