// Whether any other program has a file open, asked of the kernel in one
// call rather than looked for in every process's descriptors: it grants a
// write lease (fcntl(2), F_SETLEASE) only on a file nobody else has open.
#pragma once

enum class Openers { OnlyUs, Others, CannotTell };
// `fd` is a regular file's, and this process has the file open through it
// alone (other open files of ours count as others). CannotTell where no
// lease can be had: a file not the user's own without CAP_LEASE (root has
// it), leases switched off (/proc/sys/fs/leases-enable), a file system
// without them.
Openers OpenersOf(int fd);
