#pragma once
// The avatar cache: one file per avatar in the account's "Head" folder,
// named after a digest, so no text from the service ever becomes a path.

#include <filesystem>
#include <string>

// Account folder + "Head" + upper-case MD5 of the URL + ".jpg".
std::filesystem::path GetHeadImagePath(const std::string& url);

// Downloads the avatar at url (behind baseUrl when relative) into its cache
// file and copies it to the sign-in window's head picture. Returns the cache
// path, whether or not the download succeeded.
std::filesystem::path EnsureHeadImage(const std::wstring& url);
// As above, with the cache file named after the contact's id instead of the
// URL, so a contact keeps one file when the avatar's address changes; a
// contact's picture is never copied to the sign-in window's.
std::filesystem::path EnsureHeadImage(const std::wstring& contact_id, const std::wstring& url);

// The sign-in window's head picture in the installation folder.
std::filesystem::path GetLoginHeadImagePath();
