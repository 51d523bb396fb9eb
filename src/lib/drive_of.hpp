#pragma once
// Which drive a file is on, as far as the rules about it go: one the user mounted for
// themselves alone, one whose mount sets every owner and mode, one that loses a folder's
// contents when the folder is renamed.
namespace tovu {

// Whether what `fd` holds lies on a FUSE drive this user mounted for themselves alone (without
// allow_other): the system lets no other account in, root included, whatever owners and modes
// the drive shows.
bool on_private_mount(int fd);

// Whether the drive holding `fd` sets the owner and mode of every file by how it was mounted
// (FAT, exFAT, NTFS, SMB shares, and the FUSE drives of those): every file there shows one owner,
// and every account that may enter the drive has the same power over every file.
bool owners_set_by_mount(int fd);

// Whether the drive holding `fd` keeps what is in a folder when the folder is renamed: not so
// FAT through fusefat, which loses it. move_entry moves no folder there (EOPNOTSUPP).
bool renames_folders(int fd);

}  // namespace tovu
