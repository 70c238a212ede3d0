// Every COM method of the stand-in VSS service, called while every C++
// allocation fails: a method that allocates answers E_OUTOFMEMORY, so no
// std::bad_alloc leaves it; one that allocates nothing answers as it always
// does. Each row is one method, called on an object in the state where it
// does its work; the call runs with the failure armed, its setup before.
// A method the stand-in adds needs a row, or the last test fails.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "requestor_world.h"
#include "testing/failing_new.h"
#include "vss/call_fault_points.h"
#include "vss/catalogue.h"
#include "vss/testing/writer_test_util.h"
#include "vss/writer_definitions.h"

namespace vosk::vss {
namespace {

template <typename Interface>
Interface** Put(ComPtr<Interface>& pointer) {
  // Adapts ComPtr's put_void to the typed Interface** out-parameter that the VSS methods take; the
  // cast only retypes the same address.
  return reinterpret_cast<Interface**>(pointer.put_void());
}

// The stored copy that SetUp puts in the catalogue, giving the delete, properties and expose rows
// a copy to work on.
const VSS_ID kStoredCopy = TestGuid(77);

struct Row {
  const char* method;
  std::function<void()> setup;  // not armed
  std::function<HRESULT()> call;
  // Compared only by the plain-rows test; the allocating rows expect E_OUTOFMEMORY whatever this
  // holds.
  HRESULT unarmed_answer = S_OK;  // for a method that allocates nothing
};

class OutOfMemoryTest : public RequestorWorldTest {
 protected:
  void SetUp() override {
    RequestorWorldTest::SetUp();
    // Every kind of part a writer shows, and no failure of its own.
    WriterDefinition writer = FullWriter();
    // The writer's own failure is cleared, so the only failures in these tests come from the armed
    // allocations.
    writer.failure.reset();
    AddWriters({writer});
    // One stored copy on physicaldrive0 with its snapshot on physicaldrive9. Returning true keeps
    // the change.
    ChangeCatalogue([](std::vector<ShadowCopy>& stored) {
      ShadowCopy copy;
      copy.id = kStoredCopy;
      copy.set_id = TestGuid(78);
      copy.original = "\\\\.\\physicaldrive0";
      copy.snapshot_disk = "\\\\.\\physicaldrive9";
      stored.push_back(copy);
      return true;
    });
  }

  void TearDown() override {
    // Released before the world: a made set's auto-release copies go here.
    Forget();
    RequestorWorldTest::TearDown();
  }

  void Initialize() { backup_ = Initialized(VSS_CTX_BACKUP); }

  void Gathered() {
    // Each state builds on the one before it: Initialize, then Gathered, then Started, then Added;
    // Made and WithMetadata start from Gathered.
    Initialize();
    IVssAsync* async = nullptr;
    ASSERT_EQ(Finish(backup_->GatherWriterMetadata(&async), &async), VSS_S_ASYNC_FINISHED);
  }

  void WithMetadata() {
    Gathered();
    VSS_ID instance{};
    // The first writer's metadata and its component 0 are kept for the examine and component rows.
    ASSERT_EQ(backup_->GetWriterMetadata(0, &instance, Put(metadata_)), S_OK);
    ASSERT_EQ(metadata_->GetComponent(0, Put(component_)), S_OK);
  }

  void Started() {
    Gathered();
    VSS_ID set_id{};
    ASSERT_EQ(backup_->StartSnapshotSet(&set_id), S_OK);
  }

  void Added() {
    Started();
    VSS_ID id{};
    std::wstring volume = L"C:\\";
    // AddToSnapshotSet takes a non-const VSS_PWSZ, so it is given the string's writable buffer.
    ASSERT_EQ(backup_->AddToSnapshotSet(volume.data(), GUID_NULL, &id), S_OK);
    IVssAsync* async = nullptr;
    // Preparing for backup puts the set where the DoSnapshotSet row can make it.
    ASSERT_EQ(Finish(backup_->PrepareForBackup(&async), &async), VSS_S_ASYNC_FINISHED);
  }

  void Made() {
    Gathered();
    MakeSet(backup_.get(), {L"C:\\"}, true);
  }

  void StatusGathered() {
    Initialize();
    IVssAsync* async = nullptr;
    ASSERT_EQ(Finish(backup_->GatherWriterStatus(&async), &async), VSS_S_ASYNC_FINISHED);
  }

  void Operation() {
    Initialize();
    // The operation is kept in async_ and waited on, so the Cancel, Wait and QueryStatus rows act
    // on an operation that has already finished.
    ASSERT_EQ(backup_->GatherWriterStatus(Put(async_)), S_OK);
    ASSERT_EQ(async_->Wait(INFINITE), S_OK);
  }

  void Listing() {
    Initialize();
    // A provider listing; its first object is a provider, whose strings the Next row frees.
    ASSERT_EQ(backup_->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_PROVIDER, Put(listing_)), S_OK);
  }

  void Coordinator() {
    // The admin interface is made through CoCreateInstance of the coordinator, not through a
    // requestor.
    ASSERT_EQ(CoCreateInstance(CLSID_VSSCoordinator, nullptr, CLSCTX_ALL, IID_IVssAdmin,
                               admin_.put_void()),
              S_OK);
  }

  // The rows of methods that allocate in their row's state.
  std::vector<Row> AllocatingRows() {
    return {
        {"CreateVssBackupComponents", [] {},
         [this] { return CreateVssBackupComponents(Put(backup_)); }},
        {"IVssBackupComponents::GatherWriterMetadata", [this] { Initialize(); },
         [this] { return backup_->GatherWriterMetadata(Put(async_)); }},
        {"IVssBackupComponents::GetWriterMetadata", [this] { Gathered(); },
         [this] {
           VSS_ID instance{};
           return backup_->GetWriterMetadata(0, &instance, Put(metadata_));
         }},
        {"IVssBackupComponents::AddComponent", [this] { Gathered(); },
         [this] {
           return backup_->AddComponent(TestGuid(1), TestGuid(201), VSS_CT_DATABASE, L"Sales",
                                        L"Orders");
         }},
        {"IVssBackupComponents::PrepareForBackup", [this] { Started(); },
         [this] { return backup_->PrepareForBackup(Put(async_)); }},
        {"IVssBackupComponents::GatherWriterStatus", [this] { Initialize(); },
         [this] { return backup_->GatherWriterStatus(Put(async_)); }},
        {"IVssBackupComponents::SetBackupSucceeded", [this] { Made(); },
         [this] {
           return backup_->SetBackupSucceeded(TestGuid(1), TestGuid(201), VSS_CT_DATABASE, L"Sales",
                                              L"Orders", true);
         }},
        {"IVssBackupComponents::SaveAsXML", [this] { Initialize(); },
         [this] {
           BSTR document = nullptr;
           const HRESULT hr = backup_->SaveAsXML(&document);
           SysFreeString(document);
           return hr;
         }},
        {"IVssBackupComponents::BackupComplete", [this] { Made(); },
         [this] { return backup_->BackupComplete(Put(async_)); }},
        {"IVssBackupComponents::StartSnapshotSet", [this] { Initialize(); },
         [this] {
           VSS_ID set_id{};
           return backup_->StartSnapshotSet(&set_id);
         }},
        {"IVssBackupComponents::AddToSnapshotSet", [this] { Started(); },
         [this] {
           VSS_ID id{};
           wchar_t volume[] = L"C:\\";
           return backup_->AddToSnapshotSet(volume, GUID_NULL, &id);
         }},
        {"IVssBackupComponents::DoSnapshotSet", [this] { Added(); },
         [this] { return backup_->DoSnapshotSet(Put(async_)); }},
        {"IVssBackupComponents::DeleteSnapshots", [this] { Initialize(); },
         [this] {
           LONG deleted = 0;
           VSS_ID not_deleted{};
           return backup_->DeleteSnapshots(kStoredCopy, VSS_OBJECT_SNAPSHOT, FALSE, &deleted,
                                           &not_deleted);
         }},
        {"IVssBackupComponents::GetSnapshotProperties", [this] { Initialize(); },
         [this] {
           VSS_SNAPSHOT_PROP prop{};
           const HRESULT hr = backup_->GetSnapshotProperties(kStoredCopy, &prop);
           // prop is zeroed first, so freeing it after a refused call touches only null pointers.
           VssFreeSnapshotProperties(&prop);
           return hr;
         }},
        {"IVssBackupComponents::Query", [this] { Initialize(); },
         [this] {
           return backup_->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, Put(listing_));
         }},
        {"IVssBackupComponents::ExposeSnapshot", [this] { Initialize(); },
         [this] {
           wchar_t target[] = L"X:";
           VSS_PWSZ exposed = nullptr;
           const HRESULT hr = backup_->ExposeSnapshot(
               kStoredCopy, nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, target, &exposed);
           CoTaskMemFree(exposed);
           return hr;
         }},
        {"IVssEnumObject::Clone", [this] { Listing(); },
         [this] {
           ComPtr<IVssEnumObject> clone;
           return listing_->Clone(Put(clone));
         }},
        {"IVssAdmin::RegisterProvider", [this] { Coordinator(); },
         [this] {
           // RegisterProvider takes non-const strings, so these are writable buffers.
           wchar_t name[] = L"Another provider";
           wchar_t version[] = L"2.0";
           return admin_->RegisterProvider(TestGuid(90), TestGuid(91), name, VSS_PROV_HARDWARE,
                                           version, TestGuid(92));
         }},
        {"IVssAdmin::UnregisterProvider", [this] { Coordinator(); },
         [this] { return admin_->UnregisterProvider(TestGuid(90)); }},
        {"IVssAdmin::QueryProviders", [this] { Coordinator(); },
         [this] { return admin_->QueryProviders(Put(listing_)); }},
        {"IVssExamineWriterMetadata::GetExcludeFile", [this] { WithMetadata(); },
         [this] {
           ComPtr<IVssWMFiledesc> file;
           return metadata_->GetExcludeFile(0, Put(file));
         }},
        {"IVssExamineWriterMetadata::GetComponent", [this] { WithMetadata(); },
         [this] {
           ComPtr<IVssWMComponent> component;
           return metadata_->GetComponent(0, Put(component));
         }},
        {"IVssWMComponent::GetFile",
         [this] {
           WithMetadata();
           ASSERT_EQ(metadata_->GetComponent(1, Put(component_)), S_OK);  // the one with files
         },
         [this] {
           ComPtr<IVssWMFiledesc> file;
           return component_->GetFile(0, Put(file));
         }},
        {"IVssWMComponent::GetDatabaseFile", [this] { WithMetadata(); },
         [this] {
           // Uses component 0 from WithMetadata, unlike the GetFile row, which picks component 1.
           ComPtr<IVssWMFiledesc> file;
           return component_->GetDatabaseFile(0, Put(file));
         }},
        {"IVssWMComponent::GetDatabaseLogFile", [this] { WithMetadata(); },
         [this] {
           ComPtr<IVssWMFiledesc> file;
           return component_->GetDatabaseLogFile(0, Put(file));
         }},
        {"IVssWMComponent::GetDependency", [this] { WithMetadata(); },
         [this] {
           ComPtr<IVssWMDependency> dependency;
           return component_->GetDependency(0, Put(dependency));
         }},
    };
  }

  // The rows of methods that allocate nothing with new, with their answer.
  std::vector<Row> PlainRows() {
    return {
        {"IVssBackupComponents::InitializeForBackup",
         [this] { ASSERT_EQ(CreateVssBackupComponents(Put(backup_)), S_OK); },
         [this] { return backup_->InitializeForBackup(); }},
        {"IVssBackupComponents::SetBackupState", [this] { Initialize(); },
         [this] { return backup_->SetBackupState(true, true, VSS_BT_FULL, false); }},
        {"IVssBackupComponents::SetContext", [this] { Initialize(); },
         [this] { return backup_->SetContext(VSS_CTX_APP_ROLLBACK); }},
        {"IVssBackupComponents::GetWriterMetadataCount", [this] { Gathered(); },
         [this] {
           UINT count = 0;
           const HRESULT hr = backup_->GetWriterMetadataCount(&count);
           // SetUp added exactly one writer.
           EXPECT_EQ(count, 1u);
           return hr;
         }},
        {"IVssBackupComponents::FreeWriterMetadata", [this] { Gathered(); },
         [this] { return backup_->FreeWriterMetadata(); }},
        {"IVssBackupComponents::GetWriterStatusCount", [this] { StatusGathered(); },
         [this] {
           // Starts at 7 to show that the call writes 0 over it.
           UINT count = 7;
           const HRESULT hr = backup_->GetWriterStatusCount(&count);
           EXPECT_EQ(count, 0u);  // the writers took no part
           return hr;
         }},
        {"IVssBackupComponents::FreeWriterStatus", [this] { StatusGathered(); },
         [this] { return backup_->FreeWriterStatus(); }},
        {"IVssBackupComponents::GetWriterStatus", [this] { StatusGathered(); },
         [this] {
           VSS_ID instance{}, writer{};
           BSTR name = nullptr;
           VSS_WRITER_STATE state{};
           HRESULT failure = S_OK;
           // No writer took part, so index 0 is out of range and the call answers E_INVALIDARG,
           // the row's expected code.
           return backup_->GetWriterStatus(0, &instance, &writer, &name, &state, &failure);
         },
         E_INVALIDARG},
        {"IVssAsync::Cancel", [this] { Operation(); }, [this] { return async_->Cancel(); },
         VSS_S_ASYNC_FINISHED},
        {"IVssAsync::Wait", [this] { Operation(); }, [this] { return async_->Wait(INFINITE); }},
        {"IVssAsync::QueryStatus", [this] { Operation(); },
         [this] {
           HRESULT status = E_FAIL;
           // status starts as E_FAIL, which proves the call writes the finished code.
           const HRESULT hr = async_->QueryStatus(&status, nullptr);
           EXPECT_EQ(status, VSS_S_ASYNC_FINISHED);
           return hr;
         }},
        {"IVssEnumObject::Next", [this] { Listing(); },
         [this] {
           VSS_OBJECT_PROP object{};
           ULONG fetched = 0;
           const HRESULT hr = listing_->Next(1, &object, &fetched);
           // The listing holds providers, so the provider member of the union carries the two
           // strings to free.
           CoTaskMemFree(object.Obj.Prov.m_pwszProviderName);
           CoTaskMemFree(object.Obj.Prov.m_pwszProviderVersion);
           return hr;
         }},
        {"IVssEnumObject::Skip", [this] { Listing(); }, [this] { return listing_->Skip(1); }},
        {"IVssEnumObject::Reset", [this] { Listing(); }, [this] { return listing_->Reset(); }},
    };
  }

  // Runs the row's call with every allocation failing; how many were
  // refused.
  static HRESULT CallArmed(const Row& row, int& refused) {
    // Failure is armed only in this scope. Setup has already run, so only the call's allocations
    // are refused, and failures() counts them.
    testing::ScopedNewFailure failure;
    const HRESULT hr = row.call();
    refused = failure.failures();
    return hr;
  }

  // Releases what a row made, so that the next starts afresh.
  void Forget() {
    // Empties every pointer the rows fill, so the next row's setup and Put start from empty
    // ComPtrs.
    admin_.reset();
    metadata_.reset();
    component_.reset();
    listing_.reset();
    async_.reset();
    backup_.reset();
  }

  ComPtr<IVssAdmin> admin_;
  ComPtr<IVssBackupComponents> backup_;
  ComPtr<IVssAsync> async_;
  ComPtr<IVssEnumObject> listing_;
  ComPtr<IVssExamineWriterMetadata> metadata_;
  ComPtr<IVssWMComponent> component_;
};

TEST_F(OutOfMemoryTest, AMethodThatAllocatesAnswersOutOfMemory) {
  for (const Row& row : AllocatingRows()) {
    SCOPED_TRACE(row.method);
    row.setup();
    // An ASSERT inside setup returns only from the lambda, so the loop checks for a fatal failure
    // itself and stops.
    if (HasFatalFailure()) return;
    int refused = 0;
    EXPECT_EQ(CallArmed(row, refused), E_OUTOFMEMORY);
    // At least one refused allocation shows that E_OUTOFMEMORY came from the armed failure.
    EXPECT_GT(refused, 0);
    Forget();
  }
}

TEST_F(OutOfMemoryTest, AMethodThatAllocatesNothingAnswersAsAlways) {
  for (const Row& row : PlainRows()) {
    SCOPED_TRACE(row.method);
    row.setup();
    if (HasFatalFailure()) return;
    int refused = 0;
    EXPECT_EQ(CallArmed(row, refused), row.unarmed_answer);
    // No allocation was even attempted, which is what puts the row in this table.
    EXPECT_EQ(refused, 0);
    Forget();
  }
}

TEST_F(OutOfMemoryTest, EveryRequestorCallHasARow) {
  std::set<std::string_view> rows;
  for (const Row& row : AllocatingRows()) rows.insert(row.method);
  for (const Row& row : PlainRows()) rows.insert(row.method);
  // Every call named in kFaultableCalls must appear in one of the two tables.
  for (const std::string_view call : kFaultableCalls) {
    EXPECT_TRUE(rows.contains(call)) << call;
  }
}

}  // namespace
}  // namespace vosk::vss
