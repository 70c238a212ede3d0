// A writer's metadata through the requestor interfaces: read back call by
// call as a requestor walks it, it is the definition it was made from;
// objects live exactly as long as their references; bad arguments are
// refused with the documented results and leave no half-filled output.
// ASan catches a BSTR or record that is leaked, freed twice or used after
// its object went.
#include "vss/writer_metadata.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <functional>
#include <memory>
#include <stdexcept>

#include "base/com_ptr.h"
#include "com/task_allocator_faults.h"
#include "vss/testing/writer_test_util.h"

namespace vosk::vss {
namespace {

// Throws rather than using a gtest expectation, so a failed call stops the whole walk at once with
// the call's name and its HRESULT in hex.
void Ok(HRESULT hr, const char* call) {
  if (hr != S_OK) {
    char text[128];
    std::snprintf(text, sizeof text, "%s answered 0x%08" PRIX32, call,
                  static_cast<std::uint32_t>(hr));
    throw std::runtime_error(text);
  }
}

// Gives the ComPtr's slot as the typed double pointer the COM getters fill, so the returned
// reference lands in the ComPtr.
template <typename Interface>
Interface** Put(ComPtr<Interface>& pointer) {
  return reinterpret_cast<Interface**>(pointer.put_void());
}

// The text of a BSTR the callee allocated, which this frees.
std::wstring Take(BSTR text) {
  // Throwing on null makes any getter that answers S_OK without a text fail the test.
  if (text == nullptr) throw std::runtime_error("a null BSTR where a text was due");
  // SysStringLen gives the BSTR's stored length, so the copy does not rest on a terminator.
  std::wstring taken(text, SysStringLen(text));
  // Every text a getter returns is freed here exactly once, which ASan checks.
  SysFreeString(text);
  return taken;
}

using Getter = HRESULT (STDMETHODCALLTYPE IVssWMComponent::*)(UINT, IVssWMFiledesc**);

WriterFile ReadFile(IVssWMFiledesc* description) {
  WriterFile file;
  BSTR text = nullptr;
  Ok(description->GetPath(&text), "GetPath");
  file.path = Take(text);
  Ok(description->GetFilespec(&text), "GetFilespec");
  file.filespec = Take(text);
  // Seeded with 2, which is neither false nor true, so a call that never writes the output fails
  // the check below.
  boolean recursive = 2;
  Ok(description->GetRecursive(&recursive), "GetRecursive");
  EXPECT_LE(recursive, 1);
  file.recursive = recursive != 0;
  Ok(description->GetAlternateLocation(&text), "GetAlternateLocation");
  file.alternate_location = Take(text);
  DWORD mask = 0;
  Ok(description->GetBackupTypeMask(&mask), "GetBackupTypeMask");
  // The implementation's constant, 0x0F | 0xF00, reported for every file.
  EXPECT_EQ(mask, 0x00000F0Fu);
  return file;
}

std::vector<WriterFile> ReadFiles(IVssWMComponent* component, Getter get, UINT count) {
  std::vector<WriterFile> files;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IVssWMFiledesc> description;
    // Indices 0 to count - 1 are exactly the ones the component's record promised.
    Ok((component->*get)(i, Put(description)), "a component's file");
    files.push_back(ReadFile(description.get()));
  }
  return files;
}

WriterComponent ReadComponent(IVssWMComponent* component) {
  PVSSCOMPONENTINFO raw = nullptr;
  Ok(component->GetComponentInfo(&raw), "GetComponentInfo");
  // Frees the record through the component that made it. The unique_ptr runs this even when a
  // later Ok throws.
  const auto free_info = [component](PVSSCOMPONENTINFO info) {
    EXPECT_EQ(component->FreeComponentInfo(info), S_OK);
  };
  std::unique_ptr<const VSS_COMPONENTINFO, decltype(free_info)> info(raw, free_info);
  // Fields the implementation leaves zeroed must read as empty.
  EXPECT_EQ(info->pbIcon, nullptr);
  EXPECT_EQ(info->cbIcon, 0u);
  EXPECT_EQ(info->dwComponentFlags, 0u);

  WriterComponent read;
  read.type = info->type;
  // These texts belong to the record and are freed with it, so they are copied, not taken.
  read.logical_path = std::wstring(info->bstrLogicalPath, SysStringLen(info->bstrLogicalPath));
  read.name = std::wstring(info->bstrComponentName, SysStringLen(info->bstrComponentName));
  read.caption = std::wstring(info->bstrCaption, SysStringLen(info->bstrCaption));
  read.selectable = info->bSelectable != 0;
  read.notify_on_backup_complete = info->bNotifyOnBackupComplete != 0;
  // The counts in the record drive each loop. A count larger than its list would surface as
  // E_INVALIDARG through Ok.
  read.files = ReadFiles(component, &IVssWMComponent::GetFile, info->cFileCount);
  read.database_files = ReadFiles(component, &IVssWMComponent::GetDatabaseFile, info->cDatabases);
  read.database_log_files =
      ReadFiles(component, &IVssWMComponent::GetDatabaseLogFile, info->cLogFiles);
  for (UINT i = 0; i < info->cDependencies; ++i) {
    ComPtr<IVssWMDependency> dependency;
    Ok(component->GetDependency(i, Put(dependency)), "GetDependency");
    WriterDependency& added = read.dependencies.emplace_back();
    Ok(dependency->GetWriterId(&added.writer_id), "GetWriterId");
    BSTR text = nullptr;
    Ok(dependency->GetLogicalPath(&text), "GetLogicalPath");
    added.logical_path = Take(text);
    Ok(dependency->GetComponentName(&text), "GetComponentName");
    added.component_name = Take(text);
  }
  return read;
}

// What a requestor learns of a writer, walking its metadata.
WriterDefinition ReadBack(IVssExamineWriterMetadata* metadata) {
  WriterDefinition read;
  BSTR text = nullptr;
  Ok(metadata->GetIdentity(&read.instance_id, &read.class_id, &text, &read.usage, &read.source),
     "GetIdentity");
  read.name = Take(text);

  // Each output is seeded with a value the call must overwrite: undefined enums, 2 for the boolean
  // and 99 for the count. A skipped write then fails an expectation.
  VSS_RESTOREMETHOD_ENUM method = VSS_RME_UNDEFINED;
  BSTR service = nullptr, user_procedure = nullptr;
  VSS_WRITERRESTORE_ENUM writer_restore = VSS_WRE_UNDEFINED;
  boolean reboot = 2;
  UINT mappings = 99;
  Ok(metadata->GetRestoreMethod(&method, &service, &user_procedure, &writer_restore, &reboot,
                                &mappings),
     "GetRestoreMethod");
  EXPECT_EQ(method, VSS_RME_RESTORE_IF_CAN_REPLACE);
  EXPECT_EQ(Take(service), L"");
  EXPECT_EQ(Take(user_procedure), L"");
  EXPECT_EQ(writer_restore, VSS_WRE_NEVER);
  EXPECT_EQ(reboot, 0);
  EXPECT_EQ(mappings, 0u);

  // `included` starts at 99 for the same reason. Only excluded files and components are walked,
  // because included files are never listed.
  UINT included = 99, excluded = 0, components = 0;
  Ok(metadata->GetFileCounts(&included, &excluded, &components), "GetFileCounts");
  EXPECT_EQ(included, 0u);
  for (UINT i = 0; i < excluded; ++i) {
    ComPtr<IVssWMFiledesc> description;
    Ok(metadata->GetExcludeFile(i, Put(description)), "GetExcludeFile");
    read.excluded_files.push_back(ReadFile(description.get()));
  }
  for (UINT i = 0; i < components; ++i) {
    ComPtr<IVssWMComponent> component;
    Ok(metadata->GetComponent(i, Put(component)), "GetComponent");
    read.components.push_back(ReadComponent(component.get()));
  }
  return read;
}

ComPtr<IVssExamineWriterMetadata> Metadata(const WriterDefinition& writer) {
  ComPtr<IVssExamineWriterMetadata> metadata;
  Ok(MakeWriterMetadata(writer, Put(metadata)), "MakeWriterMetadata");
  return metadata;
}

TEST(WriterMetadata, ARequestorReadsBackTheDefinitionItWasMadeFrom) {
  // Two definitions, each traced by its component count in any failure message.
  for (const WriterDefinition& writer : {FullWriter(), PlainWriter(7)}) {
    SCOPED_TRACE(testing::Message() << writer.components.size() << " components");
    WriterDefinition expected = writer;
    expected.failure.reset();  // how a writer fails is not part of its metadata
    // ReadBack sees only what the interfaces answer, so equality shows nothing was lost or changed
    // on the way through.
    EXPECT_EQ(ReadBack(Metadata(writer).get()), expected);
  }
}

TEST(WriterMetadata, ObjectsLiveUntilTheirLastReferenceGoes) {
  IVssExamineWriterMetadata* metadata = nullptr;
  ASSERT_EQ(MakeWriterMetadata(FullWriter(), &metadata), S_OK);
  // AddRef answering 2 shows that creation gave exactly one reference.
  EXPECT_EQ(metadata->AddRef(), 2u);
  EXPECT_EQ(metadata->Release(), 1u);

  IVssWMComponent* component = nullptr;
  IVssWMFiledesc* excluded = nullptr;
  ASSERT_EQ(metadata->GetComponent(0, &component), S_OK);
  ASSERT_EQ(metadata->GetExcludeFile(1, &excluded), S_OK);
  // The writer object goes to zero while the component and the excluded file it handed out are
  // still held, and they must keep working on their own.
  EXPECT_EQ(metadata->Release(), 0u);

  IVssWMFiledesc* log_file = nullptr;
  IVssWMDependency* dependency = nullptr;
  ASSERT_EQ(component->GetDatabaseLogFile(0, &log_file), S_OK);
  ASSERT_EQ(component->GetDependency(1, &dependency), S_OK);
  EXPECT_EQ(ReadComponent(component).name, L"Orders");
  // The component goes to zero while a log file and a dependency it handed out still live.
  // ReadComponent above already gave back its own record and children.
  EXPECT_EQ(component->Release(), 0u);

  // Each survivor still reads its own item from FullWriter, so it kept the shared definition
  // alive.
  EXPECT_EQ(ReadFile(excluded).path, L"%TEMP%");
  EXPECT_EQ(ReadFile(log_file).filespec, L"orders*.ldf");
  BSTR name = nullptr;
  ASSERT_EQ(dependency->GetComponentName(&name), S_OK);
  EXPECT_EQ(Take(name), L"Old orders");
  // Each object's count reaches zero on its own last release.
  EXPECT_EQ(excluded->Release(), 0u);
  EXPECT_EQ(log_file->Release(), 0u);
  EXPECT_EQ(dependency->Release(), 0u);
}

TEST(WriterMetadata, QueryInterfaceAnswersIUnknownAndOnlyThePublishedId) {
  const ComPtr<IVssExamineWriterMetadata> metadata = Metadata(FullWriter());
  ComPtr<IVssWMComponent> component;
  ComPtr<IVssWMFiledesc> file;
  ComPtr<IVssWMDependency> dependency;
  ASSERT_EQ(metadata->GetComponent(0, Put(component)), S_OK);
  ASSERT_EQ(component->GetDatabaseFile(0, Put(file)), S_OK);
  ASSERT_EQ(component->GetDependency(0, Put(dependency)), S_OK);

  const struct {
    const char* object;
    IUnknown* unknown;
    bool published;
  } objects[] = {{"metadata", metadata.get(), true},
                 {"component", component.get(), false},
                 {"file", file.get(), false},
                 {"dependency", dependency.get(), false}};
  for (const auto& row : objects) {
    SCOPED_TRACE(row.object);
    void* answer = nullptr;
    // Every object answers IUnknown with its own pointer.
    ASSERT_EQ(row.unknown->QueryInterface(IID_IUnknown, &answer), S_OK);
    EXPECT_EQ(answer, row.unknown);
    static_cast<IUnknown*>(answer)->Release();

    // Seeded with a non-null value, so a refused query must clear it.
    answer = row.unknown;
    EXPECT_EQ(row.unknown->QueryInterface(IID_IVssExamineWriterMetadata, &answer),
              row.published ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(answer, row.published ? row.unknown : nullptr);
    if (answer != nullptr) static_cast<IUnknown*>(answer)->Release();

    answer = row.unknown;
    // None of these objects implements IID_IVssAsync, so it stands for any other id.
    EXPECT_EQ(row.unknown->QueryInterface(IID_IVssAsync, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(row.unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // Getting back to 1 after one AddRef shows that each successful query's reference was
    // returned, and no failed query added one.
    row.unknown->AddRef();
    EXPECT_EQ(row.unknown->Release(), 1u) << "every reference handed out was given back";
  }
}

// Calls `call` with an out-pointer already holding garbage; the call must
// leave it null.
template <typename Out>
HRESULT NullsItsOutput(const std::function<HRESULT(Out*)>& call) {
  // A non-null value that is never dereferenced, so a call that leaves the slot untouched fails
  // the null check.
  Out out = reinterpret_cast<Out>(std::uintptr_t{0x1});
  const HRESULT hr = call(&out);
  EXPECT_EQ(out, nullptr);
  return hr;
}

TEST(WriterMetadata, AnIndexPastTheEndOrANullOutPointerIsRefused) {
  const ComPtr<IVssExamineWriterMetadata> metadata = Metadata(FullWriter());
  ComPtr<IVssWMComponent> component;
  ComPtr<IVssWMFiledesc> file;
  ComPtr<IVssWMDependency> dependency;
  // In FullWriter, component 1 has two files and no database files, and component 0 has one
  // database log file and a dependency. The cases below sit just past those ends.
  ASSERT_EQ(metadata->GetComponent(1, Put(component)), S_OK);
  ASSERT_EQ(component->GetFile(1, Put(file)), S_OK);
  ComPtr<IVssWMComponent> orders;
  ASSERT_EQ(metadata->GetComponent(0, Put(orders)), S_OK);
  ASSERT_EQ(orders->GetDependency(0, Put(dependency)), S_OK);

  using File = IVssWMFiledesc*;
  // Shared outputs for the null-pointer cases, so that only the slot under test is null.
  VSS_ID id{};
  BSTR text = nullptr;
  VSS_USAGE_TYPE usage{};
  VSS_SOURCE_TYPE source{};
  UINT count = 0;
  VSS_RESTOREMETHOD_ENUM method{};
  VSS_WRITERRESTORE_ENUM restore{};
  boolean flag = 0;
  const struct {
    const char* call;
    std::function<HRESULT()> run;
    HRESULT expected;
  } cases[] = {
      {"GetComponent(2)",
       [&] {
         // There are two components and two excluded files, so index 2 is the first past the end.
         return NullsItsOutput<IVssWMComponent*>(
             [&](IVssWMComponent** out) { return metadata->GetComponent(2, out); });
       },
       E_INVALIDARG},
      {"GetExcludeFile(2)",
       [&] {
         return NullsItsOutput<File>([&](File* out) { return metadata->GetExcludeFile(2, out); });
       },
       E_INVALIDARG},
      {"GetIncludeFile(0)",
       [&] {
         // Every index is refused, since no included file is ever listed.
         return NullsItsOutput<File>([&](File* out) { return metadata->GetIncludeFile(0, out); });
       },
       E_INVALIDARG},
      {"GetFile(2)",
       [&] { return NullsItsOutput<File>([&](File* out) { return component->GetFile(2, out); }); },
       E_INVALIDARG},
      {"GetDatabaseFile(0) of a file group",
       [&] {
         return NullsItsOutput<File>([&](File* out) { return component->GetDatabaseFile(0, out); });
       },
       E_INVALIDARG},
      {"GetDatabaseLogFile(1)",
       [&] {
         return NullsItsOutput<File>([&](File* out) { return orders->GetDatabaseLogFile(1, out); });
       },
       E_INVALIDARG},
      {"GetDependency(0xFFFFFFFF)",
       [&] {
         // The largest UINT, so the bound is checked at the top of the range.
         return NullsItsOutput<IVssWMDependency*>(
             [&](IVssWMDependency** out) { return orders->GetDependency(0xFFFFFFFF, out); });
       },
       E_INVALIDARG},
      {"GetComponentInfo past the allocator",
       [&] {
         // Within this scope the task allocator fails, as the E_OUTOFMEMORY this case expects
         // shows. The texts allocated before the record must not leak.
         com::ScopedTaskAllocatorFailure no_memory(0);
         return NullsItsOutput<PVSSCOMPONENTINFO>(
             [&](PVSSCOMPONENTINFO* out) { return component->GetComponentInfo(out); });
       },
       E_OUTOFMEMORY},
      {"GetComponent(0, null)", [&] { return metadata->GetComponent(0, nullptr); }, E_POINTER},
      {"GetIncludeFile(0, null)", [&] { return metadata->GetIncludeFile(0, nullptr); }, E_POINTER},
      {"GetIdentity without a name",
       [&] { return metadata->GetIdentity(&id, &id, nullptr, &usage, &source); }, E_POINTER},
      {"GetIdentity without a source",
       [&] {
         // Only the source is missing, yet the name slot must still come back null.
         return NullsItsOutput<BSTR>(
             [&](BSTR* name) { return metadata->GetIdentity(&id, &id, name, &usage, nullptr); });
       },
       E_POINTER},
      {"GetFileCounts without components",
       [&] { return metadata->GetFileCounts(&count, &count, nullptr); }, E_POINTER},
      {"GetRestoreMethod without mappings",
       [&] {
         // Only the mappings pointer is missing, yet the service slot must still come back null.
         return NullsItsOutput<BSTR>([&](BSTR* service) {
           return metadata->GetRestoreMethod(&method, service, &text, &restore, &flag, nullptr);
         });
       },
       E_POINTER},
      {"GetComponentInfo(null)", [&] { return component->GetComponentInfo(nullptr); }, E_POINTER},
      {"GetDependency(0, null)", [&] { return orders->GetDependency(0, nullptr); }, E_POINTER},
      {"GetPath(null)", [&] { return file->GetPath(nullptr); }, E_POINTER},
      {"GetFilespec(null)", [&] { return file->GetFilespec(nullptr); }, E_POINTER},
      {"GetRecursive(null)", [&] { return file->GetRecursive(nullptr); }, E_POINTER},
      {"GetAlternateLocation(null)", [&] { return file->GetAlternateLocation(nullptr); },
       E_POINTER},
      {"GetBackupTypeMask(null)", [&] { return file->GetBackupTypeMask(nullptr); }, E_POINTER},
      {"GetWriterId(null)", [&] { return dependency->GetWriterId(nullptr); }, E_POINTER},
      {"GetLogicalPath(null)", [&] { return dependency->GetLogicalPath(nullptr); }, E_POINTER},
      {"GetComponentName(null)", [&] { return dependency->GetComponentName(nullptr); }, E_POINTER},
      {"MakeWriterMetadata(null)", [&] { return MakeWriterMetadata(FullWriter(), nullptr); },
       E_POINTER},
  };
  // Each case runs under its own trace, so a failure names the call.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.run(), row.expected);
  }
}

}  // namespace
}  // namespace vosk::vss
