#pragma once
// The user's Trash, the desktop's own (freedesktop): the moved file keeps an info file so the
// desktop can put it back, takes a free name when the Trash already holds one, and is only
// ever renamed into place, never copied or deleted. Replaceable in tests.
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// False when the file stays where it was; reason then says why, and may be empty.
bool MoveToTrash(const std::filesystem::path& file, std::string& reason);

using TrashFake = std::function<bool(const std::filesystem::path& file, std::string& reason)>;
// An empty function restores the real Trash.
void SetTrashFake(TrashFake fake);

}  // namespace platform
