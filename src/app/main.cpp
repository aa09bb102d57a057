#include "app/ExecuteApplication.h"

// libcurl drags in GnuTLS through protocol libraries this program never
// speaks (RTMP, LDAP); on loading, GnuTLS sets itself up unasked (random
// generator, ASN.1 trees, system priorities, PKCS #11), about 0.8 MB
// resident that nothing here ever uses: https goes through OpenSSL. GnuTLS
// asks this hook, which the program's own definition overrides, whether to
// skip that; a library that does want GnuTLS still calls its explicit
// gnutls_global_init(). The executable exports the symbol (see
// CMakeLists.txt), so the dynamic linker binds GnuTLS's call to it.
extern "C" int _gnutls_global_init_skip() {
    return 1;
}

int main(int argc, char** argv) {
    return ExecuteApplication(argc, argv);
}
