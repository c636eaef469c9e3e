// Enumerations of the account client; their numbers travel to the backend and into storage.
#pragma once

enum class URLType {
    Login = 0,
    Register = 1,
    DataBase = 2,
    Ranking = 3,
    Account = 4,
    Init = 5,
    BanList = 6,
    Support = 7,
    Creator = 8,
    Clans = 9,
    Shop = 10,
    Admin = 11,
    Security = 12,
    OAuth = 13,
};

enum class FormHashParm { ID = 0, Name = 1, None = 2 };
enum class RememberMeBehave { RememberUserName = 0, RememberSession = 1, NoRemember = 2 };
enum class AuthenticationType { Veyra = 0, Facebook = 1, GooglePlay = 2, Steam = 3, Google = 4 };
enum class LoginErrorCode {
    UserNotExist = 1,
    PasswordIncorrect = 2,
    UserAlreadyRegister = 3,
    InvalidEmail = 4,
    EmailExist = 5,
    EmailNotSend = 6,
    NotActive = 7,
    UserNotFound = 8,
    UserAndEmailNotFound = 9,
    NoUserInRanking = 10,
};
enum class VeyraCoinsOp { Add = 1, Deduct = 2 };

// The type's name as players read it ("Google") and as the backend's "appAuth" and the
// identity token's provider carry it ("google"); one mapping for client, provider and backend.
inline const char* TypeName(AuthenticationType type) {
    switch (type) {
        case AuthenticationType::Veyra:
            return "Veyra";
        case AuthenticationType::Facebook:
            return "Facebook";
        case AuthenticationType::GooglePlay:
            return "GooglePlay";
        case AuthenticationType::Steam:
            return "Steam";
        case AuthenticationType::Google:
            return "Google";
    }
    return "Veyra";
}
inline const char* ProviderName(AuthenticationType type) {
    switch (type) {
        case AuthenticationType::Veyra:
            return "veyra";
        case AuthenticationType::Facebook:
            return "facebook";
        case AuthenticationType::GooglePlay:
            return "googleplay";
        case AuthenticationType::Steam:
            return "steam";
        case AuthenticationType::Google:
            return "google";
    }
    return "veyra";
}
