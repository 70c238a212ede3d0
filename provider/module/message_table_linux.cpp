// The provider's event message table, carried on Linux where a Windows DLL
// carries it in its resources: the message compiler's binary, as it is, in
// the section that the event log's readers look in (win32/message_file.h).
// Nothing in the library reads it; the section is kept because it is
// allocated.
asm(".pushsection .messagetable,\"a\"\n"
    ".incbin \"" VOSK_MESSAGE_TABLE
    "\"\n"
    ".popsection\n");
