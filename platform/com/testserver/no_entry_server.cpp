// A shared library registered as a COM server that exports no
// DllGetClassObject: activation must refuse it with a clear result.
extern "C" int NotAComServer() { return 0; }
