// A libnbd whose reads come back changed after a write: loaded by
// build/tessark through TESSARK_LIBNBD in place of libnbd.so.0, it hands
// every call on to the real library, except that a read of the bytes the
// last write put on the disk returns them with their first byte inverted.
// So a write and its flush succeed, and only the read-back finds it wrong.
#include <dlfcn.h>
#include <libnbd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void* Real()
{
    static void* library = dlopen("libnbd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        std::abort();
    return library;
}

template <typename Call>
Call RealCall(Call, const char* name)
{
    return reinterpret_cast<Call>(dlsym(Real(), name));
}

uint64_t written = UINT64_MAX;   // the offset of the last write
}  // namespace

#define FORWARD(name, ...) return RealCall(&name, #name)(__VA_ARGS__)

extern "C" {
nbd_handle* nbd_create() { FORWARD(nbd_create); }
void nbd_close(nbd_handle* h) { FORWARD(nbd_close, h); }
int nbd_connect_socket(nbd_handle* h, int sock) { FORWARD(nbd_connect_socket, h, sock); }
int64_t nbd_get_size(nbd_handle* h) { FORWARD(nbd_get_size, h); }
int nbd_flush(nbd_handle* h, uint32_t flags) { FORWARD(nbd_flush, h, flags); }
int nbd_shutdown(nbd_handle* h, uint32_t flags) { FORWARD(nbd_shutdown, h, flags); }
const char* nbd_get_error() { FORWARD(nbd_get_error); }

int nbd_pwrite(nbd_handle* h, const void* buf, size_t count, uint64_t offset, uint32_t flags)
{
    written = offset;
    FORWARD(nbd_pwrite, h, buf, count, offset, flags);
}

int nbd_pread(nbd_handle* h, void* buf, size_t count, uint64_t offset, uint32_t flags)
{
    int result = RealCall(&nbd_pread, "nbd_pread")(h, buf, count, offset, flags);
    if (result == 0 && offset == written && count > 0)
        static_cast<unsigned char*>(buf)[0] ^= 0xff;
    return result;
}
}
