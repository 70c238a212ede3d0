// Writers for the writer tests: one that uses every field of a definition,
// and plain ones told apart by a number.
#pragma once

#include <string>

#include "vss/writer_definitions.h"

namespace vosk::vss {

// A GUID whose every part shows `n`, so a mix-up is easy to read.
inline GUID TestGuid(std::uint8_t n) {
  return {0x11110000u + n, 0x2200, 0x3300, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, n}};
}

// A writer with no components.
inline WriterDefinition PlainWriter(std::uint8_t n) {
  WriterDefinition writer;
  writer.name = L"Writer " + std::to_wstring(n);
  writer.class_id = TestGuid(static_cast<std::uint8_t>(100 + n));
  writer.instance_id = TestGuid(n);
  return writer;
}

// Lists of two where order could be lost; the writer and its first
// component set every field away from its default, the second component
// has an empty logical path and caption; the texts hold a character outside
// the BMP and environment variables.
inline WriterDefinition FullWriter() {
  WriterDefinition writer;
  writer.name = L"Vosk Datenbank-Writer \u00e4\U0001F600";
  writer.class_id = TestGuid(201);
  writer.instance_id = TestGuid(1);
  writer.usage = VSS_UT_SYSTEMSERVICE;
  writer.source = VSS_ST_TRANSACTEDDB;

  WriterComponent orders;
  orders.logical_path = L"Sales";
  orders.name = L"Orders";
  orders.caption = L"Order database";
  orders.type = VSS_CT_DATABASE;
  orders.selectable = true;
  orders.notify_on_backup_complete = true;
  orders.database_files = {{L"%SystemDrive%\\Data\\Sales", L"orders.mdf", false, L""},
                           {L"D:\\Data\\Sales", L"orders2.ndf", false, L"E:\\Restore"}};
  orders.database_log_files = {{L"L:\\Logs", L"orders*.ldf", true, L""}};
  orders.dependencies = {{TestGuid(202), L"", L"Customers"},
                         {TestGuid(201), L"Sales\\Archive", L"Old orders"}};

  WriterComponent config;
  config.name = L"Configuration";
  config.caption = L"";
  config.type = VSS_CT_FILEGROUP;
  config.files = {{L"C:\\Program Files\\Vosk", L"*.ini", true, L""},
                  {L"C:\\ProgramData\\Vosk", L"settings.xml", false, L""}};

  writer.components = {orders, config};
  writer.excluded_files = {{L"C:\\Data\\Sales", L"*.tmp", true, L""},
                           {L"%TEMP%", L"*", false, L""}};
  writer.failure = WriterFailure{WriterPhase::kFreeze, VSS_E_WRITERERROR_RETRYABLE};
  return writer;
}

}  // namespace vosk::vss
