// Commands of the session window whose work needs the FTP engine, the settings file or windows that
// are not part of the program yet. Each is wired to its menu item and does nothing visible for now.
#include "session/Ftp.h"

void TFtp::Connecter() {}
void TFtp::ConnectUrl() {}
void TFtp::Deco() {}
void TFtp::Annule() {}
bool TFtp::Connexion() {
    return EngineConnected();
}
void TFtp::Interroger() {}
void TFtp::Copier() {}
void TFtp::Enregistrer() {}
void TFtp::Parametres() {}
void TFtp::Options() {}
void TFtp::SauveIni() {}
void TFtp::Envoyer() {}
void TFtp::Recevoir() {}
void TFtp::Envoi2() {}
void TFtp::Recoit2() {}
void TFtp::Extensions() {}
void TFtp::Listetr() {}
void TFtp::Ajouter() {}
void TFtp::Vider() {}
void TFtp::Attente() {}
void TFtp::SauveFile() {}
void TFtp::Ouvrir() {}
void TFtp::SendQueue() {}
void TFtp::GetQueue() {}
void TFtp::Efface() {}
void TFtp::Efface1() {}
void TFtp::Efface2() {}
void TFtp::Nouveau1() {}
void TFtp::HostNouveau() {}
void TFtp::Renomme1() {}
void TFtp::Renomme2() {}
void TFtp::Attributs() {}
void TFtp::Infos1() {}
void TFtp::Infos2() {}
void TFtp::Taille() {}
void TFtp::Comparer() {}
void TFtp::Rechercher() {}
void TFtp::Chercher() {}
void TFtp::LitHote() {}
void TFtp::LanceApp() {}
void TFtp::Voir(const QString&) {}
